// The program that the test programs' shared precompiled header is built with.
int main() { return 0; }
