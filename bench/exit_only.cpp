// The floor of any program here: a static program that only starts and
// exits, built like the sorters.
int main() { return 0; }
