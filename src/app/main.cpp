// The program's entry point.
#include <cstdio>

int main() {
    std::puts("Azimbra");
    return 0;
}
