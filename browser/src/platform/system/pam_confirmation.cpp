/*
 * Checks a typed password for the account of the real uid through one PAM conversation.
 * check_password looks up the account and starts PAM with `answer` as its callback, through which
 * PAM fetches the password while it authenticates. The account check follows only when that
 * succeeds, and PAM is ended before the result goes back.
 */
#include "platform/system/pam_confirmation.hpp"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumra::platform::system {

namespace {

// Overwrites a password copy before freeing it; a plain memset here could be optimised away.
void wipe_free(char* text) {
  if (!text) return;
  explicit_bzero(text, std::strlen(text));
  std::free(text);
}

// Answers PAM's hidden-input prompt with the typed password; PAM frees the
// answers. Any prompt that wants visible input gets no answer: we typed
// nothing else.
int answer(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  // Zeroed, so a message without an answer has a null `resp`, which wipe_free accepts. It comes
  // from calloc because PAM releases it with free.
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
  if (!replies) return PAM_BUF_ERR;
  const auto* password = static_cast<const std::string*>(data);
  for (int i = 0; i < count; ++i) {
    int style = messages[i]->msg_style;
    if (style == PAM_TEXT_INFO || style == PAM_ERROR_MSG) continue;
    char* copy = style == PAM_PROMPT_ECHO_OFF ? ::strdup(password->c_str()) : nullptr;
    if (!copy) {
      // On an error PAM does not take over the replies, so the copies made so far are wiped and
      // freed here.
      for (int j = 0; j < i; ++j) wipe_free(replies[j].resp);
      std::free(replies);
      return PAM_CONV_ERR;
    }
    replies[i].resp = copy;
  }
  *responses = replies;
  return PAM_SUCCESS;
}

PasswordCheckError error_of(int code, pam_handle_t* handle) {
  // Other codes mean failed: an expired account (PAM_ACCT_EXPIRED) is not reported as a wrong
  // password.
  auto kind = (code == PAM_AUTH_ERR || code == PAM_MAXTRIES || code == PAM_PERM_DENIED)
                  ? PasswordCheckError::Kind::wrong_password
                  : code == PAM_USER_UNKNOWN ? PasswordCheckError::Kind::no_account
                                              : PasswordCheckError::Kind::failed;
  return PasswordCheckError{kind, ::pam_strerror(handle, code)};
}

}  // namespace

std::optional<std::string> current_account_name() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer was too small, so it doubles, for example from 16384 to 32768.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  // A uid without an entry is no error to getpwuid_r; only the null `found` tells.
  if (!found || !found->pw_name || !*found->pw_name) return std::nullopt;
  return std::string(found->pw_name);
}

PamConfirmation::PamConfirmation(PamOptions options) : options_(std::move(options)) {}

ConsentResult PamConfirmation::request_consent(const std::string&) { return ConsentResult::not_available; }

std::expected<void, PasswordCheckError> PamConfirmation::check_password(const std::string& password) {
  using Kind = PasswordCheckError::Kind;
  auto account = current_account_name();
  if (!account) return std::unexpected(PasswordCheckError{Kind::no_account, "no account for this uid"});
  // PAM takes C strings: a NUL inside would check a shorter password.
  if (password.find('\0') != std::string::npos) {
    return std::unexpected(PasswordCheckError{Kind::wrong_password, "password holds a NUL character"});
  }
  // PAM wants a non-const pointer, but `answer` only reads through it. The password must stay
  // alive until pam_end.
  pam_conv conversation{answer, const_cast<std::string*>(&password)};
  pam_handle_t* handle = nullptr;
  const char* dir = options_.config_dir ? options_.config_dir->c_str() : nullptr;
  int code = ::pam_start_confdir(options_.service.c_str(), account->c_str(), &conversation, dir, &handle);
  if (code != PAM_SUCCESS) {
    ::pam_end(handle, code);
    return std::unexpected(PasswordCheckError{Kind::failed, "PAM could not start"});
  }
  // An account without a password must not pass a password check.
  code = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  // A right password is not enough: this asks whether the account may be used now.
  if (code == PAM_SUCCESS) code = ::pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  std::expected<void, PasswordCheckError> result;
  // The message is looked up through the handle, so this comes before pam_end.
  if (code != PAM_SUCCESS) result = std::unexpected(error_of(code, handle));
  ::pam_end(handle, code);
  return result;
}

}  // namespace lumra::platform::system
