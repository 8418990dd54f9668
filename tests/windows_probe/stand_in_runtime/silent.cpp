// A WebView2 Runtime that takes the request for an environment and never
// answers it, as one that does not start: the loader reports success and the
// environment's completion never comes.
extern "C" __declspec(dllexport) long CreateWebViewEnvironmentWithOptionsInternal(void) { return 0; }
