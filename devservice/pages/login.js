// The sign-in page: signs in against the API and keeps the session in
// localStorage, where the desktop's session push reads it.
(function () {
  'use strict';
  const { setText } = Kestrune;
  const $ = (id) => document.getElementById(id);
  if (window.KESTRUNE_DEV && typeof window.KESTRUNE_DEV.password === 'string') setText('password-hint', window.KESTRUNE_DEV.password);

  function render() {
    const s = Kestrune.session();
    $('signed-out').hidden = s !== null;
    $('signed-in').hidden = s === null;
    if (s) {
      setText('session-email', s.email || '(unknown)');
      setText('session-user-id', s.userId);
      setText('session-company-id', s.companyId || '(none)');
    }
  }

  $('sign-in-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    setText('login-error', '');
    $('sign-in').disabled = true;
    try {
      const answer = await Kestrune.api('POST', '/auth/login', { email: $('email').value.trim(), password: $('password').value });
      Kestrune.saveSession(answer);
      $('password').value = '';
      Kestrune.report('signed-in', { userId: answer.userId });
    } catch (e) {
      setText('login-error', Kestrune.errorText(e), 'error');
    }
    $('sign-in').disabled = false;
    render();
  });

  $('sign-out').addEventListener('click', async () => {
    try { await Kestrune.api('POST', '/auth/logout'); } catch (e) { /* signed out locally all the same */ }
    Kestrune.clearSession();
    Kestrune.report('signed-out', {});
    render();
  });

  // Sign-in with the identity provider: in Kestrune Desktop the provider's
  // page is never kept open; sign-in continues in the system browser.
  const provider = window.KESTRUNE_DEV && window.KESTRUNE_DEV.providerOrigin;
  if (provider) {
    $('provider-sign-in').href = provider + '/signin';
    $('provider-row').hidden = false;
  }

  // Kestrune Desktop handed the sign-in to the system browser: say where it goes on.
  window.addEventListener('kestrune:signin', (event) => {
    const detail = event.detail || {};
    const text = detail.browser === 'opened'
      ? 'Continue signing in in your browser\u2026'
      : 'Your browser could not be opened to sign in (' + (detail.error || 'unknown error') + ').';
    setText('browser-sign-in', text, detail.browser === 'opened' ? 'ok' : 'error');
    Kestrune.report('signin', { detail, keys: Object.keys(detail), shown: text });
  });

  window.addEventListener('storage', render);
  render();
})();
