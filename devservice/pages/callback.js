// The sign-in callback: exchanges the one-time code from the browser sign-in
// for a session, keeps it, and goes on to the start page.
(function () {
  'use strict';
  const { setText } = Kestrune;
  const code = new URLSearchParams(location.search).get('code');

  async function exchange() {
    if (!code) {
      setText('callback-status', 'This page needs a sign-in code. Sign in again.', 'error');
      Kestrune.report('callback', { ok: false, error: 'no code' });
      return;
    }
    try {
      const answer = await Kestrune.api('POST', '/auth/exchange', { code });
      Kestrune.saveSession(answer);
      setText('callback-status', 'Signed in as ' + (answer.email || answer.userId) + '.', 'ok');
      Kestrune.report('callback', { ok: true, userId: answer.userId });
      setTimeout(() => location.replace('/index.html'), 1200);
    } catch (e) {
      setText('callback-status', Kestrune.errorText(e), 'error');
      Kestrune.report('callback', { ok: false, error: Kestrune.errorText(e) });
    }
  }
  exchange();
})();
