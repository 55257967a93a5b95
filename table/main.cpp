#include <cstdio>

int main(int argc, char** argv)
{
    (void)argv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavk <seat> <user> ... (started by the game hall)\n");
        return 2;
    }
    return 1;
}
