/*
 * Puts the carried files on disk and proves they arrived whole. write_payload_file prepares a
 * ".new" file beside the target and renames it into place, with write_with_retries repeating
 * failed writes; verify_payload_file then compares size and hash with the payload.
 * create_uninstaller uses the same temporary name and rename for the copy of the running program.
 * Errors travel as system codes inside and become readable texts at the public functions.
 */
#include "setup/payload.hpp"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#include <thread>

#include "setup/install_dir.hpp"
#include "setup/setup_env.hpp"

namespace lumra::setup {
namespace fs = std::filesystem;
namespace {

// Writes the high half of each byte first, so 0x0a gives "0a". The digits must stay lower case, as
// verify_payload_file compares the text with the payload's hash directly.
std::string to_hex(const unsigned char* data, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Lets unique_ptr free the context on each way out of file_sha256_hex.
struct MdFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// A stream can fail without setting errno; EIO then stands in, because a code of 0 would read as
// success.
std::error_code last_errno() { return {errno ? errno : EIO, std::generic_category()}; }

std::expected<void, std::error_code> write_once(const fs::path& path, std::span<const unsigned char> bytes) {
  errno = 0;
  // Truncating makes each attempt start from an empty file, so nothing of a failed attempt remains
  // in front of the new bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(last_errno());
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out errors such as a full disk, which the destructor would swallow.
  out.flush();
  if (!out) return std::unexpected(last_errno());
  return {};
}

}  // namespace

std::string sha256_hex(std::span<const unsigned char> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return to_hex(digest.data(), size);
}

std::expected<std::string, std::string> file_sha256_hex(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(os_error_text(last_errno()));
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::array<char, 1 << 16> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    // The last read usually falls short and sets the fail state, yet its bytes count: a file of
    // 100000 bytes comes as 65536 and then 34464.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // The loop ends at the end of the file as well as on a read error; only bad() tells them apart.
  if (in.bad()) return std::unexpected(os_error_text(last_errno()));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &size);
  return to_hex(digest.data(), size);
}

std::expected<void, std::string> write_with_retries(const fs::path& path, std::span<const unsigned char> bytes,
                                                    const RetryPolicy& retry) {
  std::error_code last;
  // At least one attempt is made even when the policy says 0, so `last` holds a real error on
  // failure. The default policy of 40 attempts with 250 ms waits gives up after about 10 seconds.
  for (int attempt = 0; attempt < std::max(1, retry.attempts); ++attempt) {
    auto written = write_once(path, bytes);
    if (written) return {};
    last = written.error();
    std::this_thread::sleep_for(retry.wait);
  }
  return std::unexpected("не могу записать " + path.string() + ": " + os_error_text(last));
}

std::expected<void, std::string> write_payload_file(const fs::path& target, const Payload& payload,
                                                    const RetryPolicy& retry) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  // Lies in the target's own folder, as a rename replaces a file in one step only within one file
  // system.
  const fs::path temp = target.string() + ".new";
  // Clears a leftover, and if that is a link removes the link itself, which opening it for writing
  // would have followed.
  fs::remove(temp, ec);
  if (auto written = write_with_retries(temp, payload.bytes, retry); !written) return written;
  const auto mode = payload.executable ? fs::perms(0755) : fs::perms(0644);
  // Set before the rename, so the target does not appear under its name without its executable
  // bit.
  fs::permissions(temp, mode, ec);
  std::error_code rename_ec;
  for (int attempt = 0; attempt < std::max(1, retry.attempts); ++attempt) {
    fs::rename(temp, target, rename_ec);
    if (!rename_ec) return {};
    std::this_thread::sleep_for(retry.wait);
  }
  // Truncates the target in place, so a failure here can cost the old content; that is why it is
  // tried only after every rename has failed.
  auto direct = write_with_retries(target, payload.bytes, retry);
  fs::remove(temp, ec);
  if (direct) {
    fs::permissions(target, mode, ec);
    return {};
  }
  return std::unexpected("не могу заменить " + target.string() + ": " + direct.error() + " (rename: " +
                         os_error_text(rename_ec) + ")");
}

std::expected<void, std::string> verify_payload_file(const fs::path& target, const Payload& payload) {
  std::error_code ec;
  const auto size = fs::file_size(target, ec);
  if (ec) return std::unexpected("не могу проверить " + target.string() + ": " + os_error_text(ec));
  // Comparing sizes first spares hashing a short file and gives a clearer message.
  if (size != payload.bytes.size()) {
    return std::unexpected("файл " + target.string() + " записан не полностью (" + std::to_string(size) + " из " +
                           std::to_string(payload.bytes.size()) + " байт)");
  }
  auto hash = file_sha256_hex(target);
  if (!hash) return std::unexpected("не могу проверить " + target.string() + ": " + hash.error());
  if (*hash != payload.sha256) {
    return std::unexpected("файл " + target.string() + " повреждён: SHA-256 " + *hash + " вместо " +
                           std::string(payload.sha256));
  }
  return {};
}

std::expected<void, std::string> create_uninstaller(const fs::path& install_dir, const fs::path& self) {
  const fs::path target = install_dir / kUninstallFile;
  std::error_code ec;
  if (self.empty()) return std::unexpected("не могу найти установщик: " + os_error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
  // On a first install the target does not exist, so this is false and the copy goes ahead.
  if (fs::equivalent(self, target, ec)) return {};  // running as that very file
  const fs::path temp = target.string() + ".new";
  fs::remove(temp, ec);
  fs::copy_file(self, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected("не могу создать uninstall: " + os_error_text(ec));
  }
  fs::permissions(temp, fs::perms(0755), ec);
  // The rename gives the name to the new copy without writing into an older uninstaller that may
  // be running.
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected("не могу создать uninstall: " + os_error_text(ec));
  }
  if (fs::symlink_status(target, ec).type() != fs::file_type::regular) {
    return std::unexpected("не удалось создать uninstall");
  }
  return {};
}

}  // namespace lumra::setup
