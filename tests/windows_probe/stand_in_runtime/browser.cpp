// The stand-in runtime's browser program: it is never started by the tests'
// stand-ins (the loader calls the DLL beside it), it only carries the version.
int main(void) { return 1; }
