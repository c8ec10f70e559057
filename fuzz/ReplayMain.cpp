// SPDX-License-Identifier: GPL-2.0-or-later
// A fuzz target's seed corpus, replayed: in place of libFuzzer's main(),
// each file of corpus/<name>/ is handed to the target once, so that ctest
// fails when a seed breaks a property (the target traps) in any build.
// With arguments, the files and folders named instead (a crash file that
// a fuzzer wrote, say).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files of `place`, in name order; false when it is neither a file
// nor a folder with files in it.
bool inputsOf(const fs::path &place, std::vector<fs::path> &out)
{
    std::error_code error;
    if (fs::is_regular_file(place, error)) {
        out.push_back(place);
        return true;
    }
    if (!fs::is_directory(place, error)) {
        std::fprintf(stderr, "%s: no such file or folder\n", place.c_str());
        return false;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(place, error)) {
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    }
    if (error || files.empty()) {
        std::fprintf(stderr, "%s: no inputs in it\n", place.c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    out.insert(out.end(), files.begin(), files.end());
    return true;
}

bool replay(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read it\n", file.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Named before it runs: a failed property stops the process.
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);
    // libFuzzer never hands over a null pointer, not even for no bytes.
    const std::uint8_t none = 0;
    const auto *data = bytes.empty() ? &none : reinterpret_cast<const std::uint8_t *>(bytes.data());
    LLVMFuzzerTestOneInput(data, bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<fs::path> places;
    for (int i = 1; i < argc; ++i)
        places.emplace_back(argv[i]);
    if (places.empty())
        places.emplace_back(QUADVIEW_FUZZ_CORPUS);

    std::vector<fs::path> files;
    for (const fs::path &place : places) {
        if (!inputsOf(place, files))
            return 1;
    }
    for (const fs::path &file : files) {
        if (!replay(file))
            return 1;
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
