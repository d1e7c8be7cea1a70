// Fixtures and file helpers shared by the tests: a clean process state with a pinned random
// stream, and a fresh working folder with algoritmi/ and rjesenja/ for the readers and writers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solution/solution.h"

// Every process-wide variable at its built-in value and the random stream seeded with 1.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// StateTest inside a fresh temporary working folder holding empty algoritmi/ and rjesenja/;
// the previous working folder is restored and the temporary one removed afterwards.
class FolderTest : public StateTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string folder;  // absolute path of the temporary working folder

private:
    std::string previous;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);  // "" when the file does not exist
bool file_exists(const std::string& path);

// A pending entity with the given orders.
entity make_entity(std::vector<int> stock, std::vector<int> items);
