#include "application/RunRecord.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/FileAccess.h"

namespace qvs {
namespace {

std::string DetailValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == ';')
      out += "%3B";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> RunDataFiles(const TQVSContext& ctx) {
  std::vector<std::string> files;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i)
    if (ctx.DataFileList.Entry(i).Enabled) files.push_back(ctx.DataFileList.Path(i));
  return files;
}

bool FileSHA256(const std::string& path, std::string& hex, unsigned long long& size, std::string& error) {
  TFileDescriptor fd(OpenRegularFileForReading(path, error));
  if (!fd.Valid()) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) {
    error = "SHA-256 is not available";
    return false;
  }
  size = 0;
  std::unique_ptr<char[]> buffer(new char[1 << 16]);
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer.get(), 1 << 16);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    size += static_cast<unsigned long long>(n);
    EVP_DigestUpdate(md.get(), buffer.get(), static_cast<std::size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(md.get(), digest, &length);
  static const char kHex[] = "0123456789abcdef";
  hex.clear();
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return true;
}

std::string RunEntryText(const TRunRecord& record) {
  std::string text = "Processing run completed;Project," + DetailValue(record.Project) + ";User," +
                     DetailValue(record.User) + ";Report," + DetailValue(record.ReportFile);
  for (const std::string& file : record.DataFiles) {
    std::string hex, error;
    unsigned long long size = 0;
    text += ";Data file," + DetailValue(file) + ",";
    if (FileSHA256(file, hex, size, error))
      text += std::to_string(size) + " bytes,SHA-256 " + hex;
    else
      text += "not readable: " + DetailValue(error);
  }
  return text;
}

}  // namespace qvs
