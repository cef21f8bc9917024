#include <cstdio>

int main() {
    std::fputs("orlixss: the saver window is not built yet\n", stderr);
    return 1;
}
