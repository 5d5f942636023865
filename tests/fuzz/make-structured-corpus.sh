#!/usr/bin/env bash
# Writes the seed corpora of structured_reader_fuzz and metadata_fuzz with the logger simulator
# (qvs-cli simulate): structured files in every encoding, digest and MetaData protection, damaged
# variants, and the MetaData texts of those files, each behind the mode byte metadata_fuzz reads.
# Usage: tests/fuzz/make-structured-corpus.sh QVS-CLI READER-CORPUS METADATA-CORPUS
set -euo pipefail
cli=$1
out=$2
meta=$3
mkdir -p "$out" "$meta"
n=0
sim() { n=$((n + 1)); "$cli" simulate --force --count 12 "$@" "$out/seed$n.kvx" >/dev/null; }
for e in xml json json-formatted; do
  sim --encoding "$e"
  sim --encoding "$e" --hash test --metadata zip/test --t-cal 0:0.1 --h-cal 30:1 --marker 2 --marker 2
  sim --encoding "$e" --hash none --metadata none/none --mode t --version 6
  sim --encoding "$e" --pass-phrase secret --state ready --start-delay 600
  sim --encoding "$e" --change-body
  sim --encoding "$e" --omit CompressionFormat
  sim --encoding "$e" --set AlarmDelay=300 --set LoggerMode=-2
  sim --encoding "$e" --firmware 150 --metadata test/aes256
done
# The MetaData of the JSON seeds, as the reader finds it, behind the mode byte of its protection:
# compression + 3 x encryption + 9 x family (0 for the simulator's loggers), as metadata_fuzz reads it.
python3 - "$out" "$meta" <<'PY'
import json, pathlib, sys
names = {"none": 0, "test": 1, "zip": 2, "aes256": 2}
out, meta = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
k = 0
for f in sorted(out.glob("*.kvx")):
    try:
        doc = json.loads(f.read_text())
    except ValueError:
        continue
    h, b = doc["Header"], doc["Body"]
    c, e = str(h.get("CompressionFormat", "")).lower(), str(h.get("EncryptionFormat", "")).lower()
    if c not in names or e not in names or not b.get("MetaData"):
        continue
    mode = names[c] + 3 * names[e]
    k += 1
    (meta / f"seed{k}").write_bytes(bytes([mode]) + b["MetaData"].encode())
    k += 1
    (meta / f"seed{k}").write_bytes(bytes([0x80 | mode]) + bytes(range(256)) + bytes(128))
print(f"wrote {k} MetaData seeds to {meta}")
PY
echo "wrote $n structured seeds to $out"
