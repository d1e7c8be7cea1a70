// The random tasks of the bound's benchmark, written by hand into a folder, never committed: per
// seed 1 to 10, 1,000 items of one piece each, each length drawn from 200 to 800 by
// std::uniform_int_distribution<int> over std::mt19937 seeded with the seed, cut from one
// unlimited stock length of 1,000 with no cut loss.
//   build/bench/random_tasks random && build/bench/bound_bench random
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: random_tasks OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (unsigned seed = 1; seed <= 10; ++seed) {
        const std::string path = (dir / ("random-" + std::to_string(seed) + ".in")).string();
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> length(200, 800);
        std::fprintf(f, "10 0 0\n1000 -1\n-----\n");
        for (int k = 0; k < 1000; ++k) std::fprintf(f, "%d 1\n", length(rng));
        if (std::fclose(f) != 0) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
