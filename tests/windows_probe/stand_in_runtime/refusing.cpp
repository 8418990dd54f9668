// A WebView2 Runtime whose files are there but that cannot make an
// environment: it lacks the entry point the loader calls, so the environment's
// creation fails at once.
extern "C" __declspec(dllexport) int stand_in_runtime_without_environments(void) { return 0; }
