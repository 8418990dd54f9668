"""The page-side invoker that WebView2 runs in every top-level document
(src/windows/web_scripts.hpp), run in Node with a stand-in for the runtime's
chrome.webview: each call is posted as "<number> <channel> <message>", the
form the shell reads (src/windows/web_message.hpp); the shell's answers,
posted back as text, settle the right promise; anything else is ignored; the
invoker is installed once per document, never in a sub-frame, and cannot be
replaced by the page. Only a real Windows shows the runtime carrying the
messages both ways."""

import json
import os
import re
import shutil
import subprocess
import unittest

_HERE = os.path.dirname(os.path.abspath(__file__))
_SCRIPTS = os.path.join(_HERE, "..", "..", "..", "src", "windows", "web_scripts.hpp")

# Runs the invoker in a stand-in window, then the checks; prints one JSON report.
_DRIVER = r"""
const posted = [], listeners = [];
const webview = {
  postMessage(text) { posted.push(text); },
  addEventListener(type, fn) { if (type === 'message') listeners.push(fn); },
};
function makeWindow(top) {
  const w = { chrome: { webview } };
  w.top = top === undefined ? w : top;
  w.window = w;
  return w;
}
function run(w) { new Function('window', INVOKER)(w); }
const answer = (data) => listeners.forEach((fn) => fn({ data }));
(async () => {
  const report = {};
  const w = makeWindow();
  run(w);
  run(w);  // a second run in the same document changes nothing
  report.listeners = listeners.length;
  const first = w.__kestruneInvoke('desktop_show_popover');
  const second = w.__kestruneShell.call('window.innerSize', { label: 'main' });
  const third = w.__kestruneInvoke('desktop_set_session', { token: 't', userId: 'u', companyId: '' });
  report.posted = posted.slice();
  const cyclic = {}; cyclic.self = cyclic;
  report.cyclic = await w.__kestruneInvoke('x', cyclic).then(() => 'resolved', (e) => String(e));
  report.postedAfterCyclic = posted.length;
  // Foreign and malformed answers are ignored; each answer settles its own call.
  answer({ id: 1, ok: true, value: 'not text' });
  answer('not json');
  answer(JSON.stringify({ id: 99, ok: true, value: 0 }));
  answer(JSON.stringify({ id: 2, ok: true, value: { zeta: 1, alpha: 2 } }));
  answer(JSON.stringify({ id: 1, ok: false, error: 'The timer can only be opened from Kestrune itself.' }));
  answer(JSON.stringify({ id: 3, ok: true, value: null }));
  answer(JSON.stringify({ id: 3, ok: false, error: 'late' }));  // already settled
  report.first = await first.then(() => 'resolved', (e) => 'rejected: ' + e);
  report.second = await second;
  report.secondKeys = Object.keys(report.second);
  report.third = await third;
  // The page cannot swap the invoker for its own.
  try { w.__kestruneInvoke = () => 'page'; } catch (e) {}
  report.replaced = w.__kestruneInvoke('y') === 'page';
  // A sub-frame gets no invoker.
  const frame = makeWindow(makeWindow());
  run(frame);
  report.frameInvoker = typeof frame.__kestruneInvoke;
  console.log(JSON.stringify(report));
})();
"""


def invoker_script():
    with open(_SCRIPTS, encoding="utf-8") as header:
        text = header.read()
    match = re.search(r'page_invoker_script =\s*LR"JS\((.*?)\)JS";', text, re.S)
    if match is None:
        raise AssertionError("no page_invoker_script in web_scripts.hpp")
    return match.group(1)


@unittest.skipIf(shutil.which("node") is None, "node is missing: run scripts/setup.sh (npm brings it)")
class PageInvoker(unittest.TestCase):
    def test_calls_are_posted_in_the_shells_form_and_its_answers_settle_them(self):
        driver = "const INVOKER = " + json.dumps(invoker_script()) + ";\n" + _DRIVER
        result = subprocess.run(["node", "-e", driver], capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        self.assertEqual(report["listeners"], 1)
        self.assertEqual(report["posted"], [
            '1 kestrune {"command":"desktop_show_popover","args":{}}',
            '2 kestruneShell {"command":"window.innerSize","args":{"label":"main"}}',
            '3 kestrune {"command":"desktop_set_session","args":{"token":"t","userId":"u","companyId":""}}',
        ])
        # Arguments that cannot be sent are refused in the page; nothing is posted.
        self.assertTrue(report["cyclic"].startswith("The arguments cannot be sent to Kestrune ("), report["cyclic"])
        self.assertEqual(report["postedAfterCyclic"], 3)
        self.assertEqual(report["first"], "rejected: The timer can only be opened from Kestrune itself.")
        self.assertEqual(report["second"], {"zeta": 1, "alpha": 2})
        self.assertEqual(report["secondKeys"], ["zeta", "alpha"])
        self.assertIsNone(report["third"])
        self.assertFalse(report["replaced"])
        self.assertEqual(report["frameInvoker"], "undefined")


if __name__ == "__main__":
    unittest.main()
