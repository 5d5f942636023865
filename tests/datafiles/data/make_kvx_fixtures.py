#!/usr/bin/env python3
"""Writes the hand-made structured (.kvx) fixtures of this folder.

The file texts are written out here by hand; only the digest and the MetaData text are computed,
with Python's own hashlib, hmac, zlib and base64 (the key derivation is re-done here from its
description: SHA-256 of the trimmed phrase and the salt, then 10000 rounds over the hash and the
phrase as given). Neither the program's reader nor its simulator or writer is used. Run it from
this folder.
"""
import base64
import hashlib
import hmac
import zlib

SALT = bytes([0x53, 0xac, 0x1e, 0x8d, 0xb6, 0xaa, 0x89, 0x01, 0x11, 0x25, 0x9e, 0xbd, 0x72, 0x1f, 0x13, 0x5e,
              0xb6, 0x67, 0xfa, 0x19, 0xa3, 0x16, 0xe0, 0x3e, 0x2f, 0xad, 0x49, 0x18, 0x03, 0x18, 0x9b, 0x78])


def key_from_pass_phrase(phrase):
    p = phrase.encode()
    # blanks and control characters off both ends, then every remaining control character
    p = bytes(c for c in p.strip(bytes(range(33))) if c >= 32)
    h = hashlib.sha256(p + SALT).digest()
    for _ in range(10000):
        h = hashlib.sha256(h + phrase.encode()).digest()
    return h


def sha256_digest(text, phrase):
    return hmac.new(key_from_pass_phrase(phrase), text, hashlib.sha256).hexdigest().upper()


def test_digest(text):
    return (len(text).to_bytes(4, 'little') + bytes(28)).hex().upper()


def metadata_zip_test(images):
    """zlib, then the "Test" encryption (letter case swapped), then MIME Base64 (76 columns, CR LF)."""
    swapped = zlib.compress(images).swapcase()
    b64 = base64.b64encode(swapped).decode()
    return '\r\n'.join(b64[i:i + 76] for i in range(0, len(b64), 76))


def write(name, text, digest_of):
    data = text.encode()
    if '@DIGEST@' in text:
        digest = digest_of(data.replace(b'@DIGEST@', b''))
        data = data.replace(b'@DIGEST@', digest.encode())
    with open(name, 'wb') as f:
        f.write(data)


def xml_body_bytes(data):
    start = data.index(b'<Body>')
    end = data.index(b'</Body>') + len(b'</Body>')
    return data[start:end]


def json_digest_text(data):
    start = data.index(b'"Body":')
    return data[start:len(data) - 1]


# Two memory images, bytes 0..255 then 255..128: every listing line is easy to check by eye.
IMAGES = bytes(range(128)) + bytes(range(255, -1, -1))

XML = '''<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by hand: a temperature and humidity logger, digest SHA256 under the empty pass phrase -->
<KestovaDataFile>
  <Header>
    <SoftwareVersionSaved>6.20.1</SoftwareVersionSaved>
    <FileFormatRevision>11</FileFormatRevision>
    <Digest>@DIGEST@</Digest>
    <EncodingFormat>xml</EncodingFormat>
    <HashFormat>SHA256</HashFormat>
    <CompressionFormat>ZIP</CompressionFormat>
    <EncryptionFormat>Test</EncryptionFormat>
    <UTCDateTimeFileLastSaved>45352.5</UTCDateTimeFileLastSaved>
  </Header>
  <Body>
    <FirmwareVersion>3.2.14.0</FirmwareVersion>
    <FirmwareBuildNumber>1234</FirmwareBuildNumber>
    <SoftwareVersionCreated>6.12</SoftwareVersionCreated>
    <OriginalFileFormatRevision>8</OriginalFileFormatRevision>
    <UserName>J. Smith &amp; Co</UserName>
    <MetaData>
@METADATA@
    </MetaData>
    <Comments>
      <Comment>
        <Title>Door opened</Title>
        <Text>Chamber door opened at 13:00</Text>
        <XPosition>12</XPosition>
        <DateTimeEnable>0</DateTimeEnable>
      </Comment>
    </Comments>
    <SerialNumber>268440166</SerialNumber>
    <FormattedSerialNumber>A0004710</FormattedSerialNumber>
    <LoggerType>1</LoggerType>
    <LoggerClass>1</LoggerClass>
    <LoggerMode>300</LoggerMode>
    <SamplesLogged>5</SamplesLogged>
    <LoggingMode>3</LoggingMode>
    <OwnerName>Laboratory 7</OwnerName>
    <TSN>42</TSN>
    <SamplePeriod>0.000694444444444444</SamplePeriod>
    <LDSDateOfFirstSample>45352.25</LDSDateOfFirstSample>
    <LDSDateOfLastSample>45352.2527777778</LDSDateOfLastSample>
    <TimeZoneOffsetSamplesRead>-0.958333333333333</TimeZoneOffsetSamplesRead>
    <Channels>
      <Channel>
        <LoggedParameter>1</LoggedParameter>
        <SafeRangeStatus>-4</SafeRangeStatus>
        <UpperLimit>40</UpperLimit>
        <LowerLimit>-10.5</LowerLimit>
        <AlarmDelay>3</AlarmDelay>
        <CalibrationPoints>
          <Point><Value>20</Value><Correction>0.25</Correction></Point>
        </CalibrationPoints>
        <LoggedSamples>
          <S>20.5</S>
          <S>  21.5</S>
          <Sample>22</Sample>
          <x>-1.25</x>
          <S>2.5e1</S>
        </LoggedSamples>
      </Channel>
      <Channel>
        <LoggedParameter>2</LoggedParameter>
        <TemperatureSensor>6</TemperatureSensor>
        <HumiditySensor>0</HumiditySensor>
        <LoggedSamples><S>50</S><S>51.25</S><S>49.75</S></LoggedSamples>
      </Channel>
    </Channels>
    <Markers>
      <Marker><SampleNumber>2</SampleNumber><NumberOfMarkers>3</NumberOfMarkers></Marker>
    </Markers>
  </Body>
</KestovaDataFile>
'''.replace('@METADATA@', metadata_zip_test(IMAGES))

# Compact JSON ending in a line feed, "Test" digest, compression written in lower case.
JSON_COMPACT = ('{"Header":{"Digest":"@DIGEST@","EncodingFormat":"JSON","HashFormat":"test",'
                '"CompressionFormat":"zip","EncryptionFormat":"None","StartSample":1,"EndSample":3},'
                '"Body":{"SerialNumber":-1879048191,"FirmwareVersion":"3.2.15.0","LoggerType":0,'
                '"LoggingMode":1,"TimeZoneOffsetSamplesRead":-0.958333333333333,"SamplePeriod":0.00347222222222222,'
                '"LDSDateOfFirstSample":45400,"LDSDateOfLastSample":45400.0069444444,"OwnerName":"Cold room",'
                '"UserData":"Line \\"one\\",Line two","Channels":[{"LoggedParameter":1,"Resolution":0.1,'
                '"Samples":[4,4.25,-0.5]}],"Markers":[{"SampleNumber":3,"NumberOfMarkers":1}],'
                '"SerialNumber":7}}\n')

# Formatted JSON digested under a pass phrase of the laboratory's.
JSON_FORMATTED = '''{
  "Header": {
    "Digest": "@DIGEST@",
    "EncodingFormat": "JSON (f)",
    "HashFormat": "SHA256",
    "CompressionFormat": "None",
    "EncryptionFormat": "None",
    "GraphPixelsPerDay": 512
  },
  "Body": {
    "SerialNumber": 268440167,
    "LoggerType": 1,
    "LoggingMode": 2,
    "FactoryResetNeeded": 9,
    "Channels": [
      {
        "LoggedParameter": 0
      },
      {
        "LoggedParameter": 2,
        "CalibrationPoints": [
          {
            "Value": 50,
            "Correction": -1
          }
        ],
        "Samples": [
          55.5,
          56,
          57.125
        ]
      }
    ]
  }
}'''

LAB_PHRASE = 'Lab passphrase'

write('xml_handmade_sha256.kvx', XML, lambda d: sha256_digest(xml_body_bytes(d), ''))
write('json_compact_test_digest.kvx', JSON_COMPACT, lambda d: test_digest(json_digest_text(d)))
write('json_formatted_lab_passphrase.kvx', JSON_FORMATTED,
      lambda d: sha256_digest(json_digest_text(d), LAB_PHRASE))
