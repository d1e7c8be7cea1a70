// Fixtures and file helpers shared by the tests.
#include "tests/support/support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/run.h"

void StateTest::SetUp() {
    reset_state();
    std::srand(1);
}

void FolderTest::SetUp() {
    StateTest::SetUp();
    previous = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "zelor-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::filesystem::create_directory(folder + "/algoritmi");
    std::filesystem::create_directory(folder + "/rjesenja");
    std::filesystem::current_path(folder);
}

void FolderTest::TearDown() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}

entity make_entity(std::vector<int> stock, std::vector<int> items) {
    entity en;
    en.stock = std::move(stock);
    en.items = std::move(items);
    return en;
}
