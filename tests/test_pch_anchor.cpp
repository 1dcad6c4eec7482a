// Gives the shared test precompiled header a target to be built with.
int main() { return 0; }
