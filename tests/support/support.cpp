// Fixtures and file helpers shared by the tests.
#include "tests/support/support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "instance/instance.h"
#include "run/run.h"

void StateTest::SetUp() {
    reset_state();
    std::srand(1);
}

void FolderTest::SetUp() {
    StateTest::SetUp();
    previous = std::filesystem::current_path().string();
    // mkdtemp replaces the six trailing X characters in place, so pattern then holds the created
    // folder's path; a null result fails the fixture before the working folder moves.
    std::string pattern = (std::filesystem::temp_directory_path() / "zelor-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::filesystem::create_directory(folder + "/algoritmi");
    std::filesystem::create_directory(folder + "/rjesenja");
    // The working folder changes only after both subfolders exist. TearDown goes back to previous
    // before removing folder, so the process never stands inside a removed folder.
    std::filesystem::current_path(folder);
}

void FolderTest::TearDown() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

void write_file(const std::string& path, const std::string& content) {
    // Binary mode writes content byte for byte with no newline translation, and trunc drops any
    // earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file of /proc whose process ends while it is read fails the read (ESRCH), which the
    // stream throws: the process is gone, so its file reads as one that does not exist.
    try {
        // A file that cannot be opened yields no characters, so the result is "" as for an empty
        // file.
        text << in.rdbuf();
    } catch (const std::ios_base::failure&) {
        return "";
    }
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

void make_random_task(std::mt19937& rng, int size, bool few_item_lengths) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    cut_loss = pick(-3, 6);
    gd_cut = pick(-5, 25);
    // One task in three draws a single stock length; the others draw one to seven.
    const int kinds = pick(0, 2) == 0 ? 1 : pick(1, 7);
    std::vector<int> lengths;
    // About one length in ten is zero.
    for (int k = 0; k < kinds; ++k) lengths.push_back(pick(0, 9) == 0 ? 0 : pick(5, 60));
    e = entity{};
    inf_stock.clear();
    const int pieces = pick(3, 80) * size;
    for (int s = 0; s < pieces; ++s)
        e.stock.push_back(lengths[static_cast<size_t>(pick(0, kinds - 1))]);
    n_inf_stock = 0;
    for (const int len : lengths) {
        // Each length becomes unlimited with even odds, and a length drawn twice is entered once.
        if (pick(0, 1) == 0 || inf_stock.count(len)) continue;
        const int count = static_cast<int>(std::count(e.stock.begin(), e.stock.end(), len));
        // Of count pieces of this length, finite stay limited and the rest count as unlimited: 5
        // pieces with finite 2 add 3 to n_inf_stock.
        const int finite = pick(0, count);
        inf_stock[len] = {finite, 0};
        n_inf_stock += count - finite;
    }
    // -1 marks a task with no unlimited pieces.
    if (n_inf_stock == 0) n_inf_stock = -1;
    // One task in four has only one or two items.
    const int n = pick(0, 3) == 0 ? pick(1, 2) : pick(3, 60) * size;
    if (few_item_lengths) {
        const int kinds_of_items[] = {pick(1, 50), pick(1, 50), pick(1, 50)};
        for (int i = 0; i < n; ++i) e.items.push_back(kinds_of_items[pick(0, 2)]);
    } else {
        for (int i = 0; i < n; ++i) e.items.push_back(pick(0, 9) == 0 ? 0 : pick(1, 50));
    }
    // Now and then lengths far apart, so that unlimited lengths are found by hashing, and now and
    // then near the top of the 32-bit range, so that leftovers pass what a record holds of them.
    const int spread = pick(0, 9);
    if (spread < 3) {
        // Spread 0 scales by 2^24 and spread 1 or 2 by 40000; 60 times 2^24 is 1006632960, still
        // within a 32-bit int.
        const int scale = spread == 0 ? 1 << 24 : 40000;
        for (int& b : e.stock) b *= scale;
        for (int& x : e.items) x *= scale;
        // A map key cannot be changed in place, so the scaled entries go into a new map.
        std::map<int, std::pair<int, int>> scaled;
        for (const auto& [len, counts] : inf_stock) scaled[len * scale] = counts;
        inf_stock = scaled;
        cut_loss *= scale;
        gd_cut *= scale;
    }
    // Both counts are taken from the finished orders.
    n_item = static_cast<int>(e.items.size());
    n_stock = static_cast<int>(e.stock.size());
}

entity random_entity(std::mt19937& rng) {
    entity en = make_entity(e.stock, e.items);
    std::shuffle(en.stock.begin(), en.stock.end(), rng);
    std::shuffle(en.items.begin(), en.items.end(), rng);
    return en;
}

::testing::AssertionResult record_is_full_decoding(const entity& en) {
    if (!en.rec.valid) return ::testing::AssertionFailure() << "the record is not valid";
    entity fresh = make_entity(en.stock, en.items);
    // refresh_inf_ids runs before decode_in_full, so the fresh decoding starts from the current
    // inf_stock.
    refresh_inf_ids();
    decode_in_full(fresh);
    const auto& a = en.rec.visits;
    const auto& b = fresh.rec.visits;
    if (en.rec.placed != fresh.rec.placed)
        return ::testing::AssertionFailure()
               << "placed " << en.rec.placed << ", a full decoding places " << fresh.rec.placed;
    // The counts are compared before the visits, so a mismatch in both reports the counts.
    if (en.rec.used != fresh.rec.used || en.rec.bad != fresh.rec.bad ||
        en.rec.uses != fresh.rec.uses)
        return ::testing::AssertionFailure() << "the running counts differ from a full decoding's";
    if (a.size() != b.size())
        return ::testing::AssertionFailure()
               << a.size() << " visits, a full decoding has " << b.size();
    for (size_t j = 0; j < a.size(); ++j) {
        // memcmp compares the doubles bit for bit: -0.0 and 0.0 differ, and two NaNs with the same
        // bits match, as the fitness bits must.
        if (a[j].start != b[j].start || a[j].info != b[j].info ||
            std::memcmp(&a[j].term, &b[j].term, sizeof(double)) != 0)
            return ::testing::AssertionFailure() << "visit " << j << " differs";
    }
    return ::testing::AssertionSuccess();
}
