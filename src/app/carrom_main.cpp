#include <cstdio>
int main() { std::puts("carrom"); return 0; }
