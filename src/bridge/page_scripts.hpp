// The scripts the shell evaluates in pages.
#pragma once

#include <string>

namespace kestrune::bridge {

inline constexpr const char* shell_caps_script =
    "window.__kestruneShellCaps = { resize: true, print: true }; window.dispatchEvent(new Event('kestrune:shell'));";

// Hands the page's signed-in session to the shell once per change, checked
// every 5 seconds; installed once per document.
inline constexpr const char* session_push_script = R"JS((function () {
  if (window.__kestruneSessionPush) return;
  var last = null;
  function push() {
    try {
      var t = window.localStorage.getItem('kestrune_token') || '';
      var u = window.localStorage.getItem('kestrune_user_id') || '';
      var c = window.localStorage.getItem('kestrune_company_id') || '';
      var key = t + '|' + u + '|' + c;
      if (key === last) return;
      last = key;
      window.__kestruneInvoke('desktop_set_session', { token: t, userId: u, companyId: c });
    } catch (e) {}
  }
  push();
  window.__kestruneSessionPush = setInterval(push, 5000);
})();)JS";

// "window.__KESTRUNE_DESKTOP_VERSION = <version as JSON>;"
std::string version_script(const std::string& version);

}  // namespace kestrune::bridge
