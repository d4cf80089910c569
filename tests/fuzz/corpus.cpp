/*
 * Reads the seeds of a fuzz target from a text file named after it. A '#' line opens a seed, and
 * the lines below it add bytes, as hex outside single quotes and as plain text inside: 01'ab'02
 * gives 01 61 62 02.
 */
#include <fstream>
#include <sstream>

#include "tests/fuzz/targets.h"
#include "tests/support/hex.h"
#include "tests/support/paths.h"

namespace fuzz {

std::vector<Seed> ReadCorpus(const Target& target) {
    std::ifstream file(test::SourceDir() / "tests/fuzz/corpus" /
                       (std::string(target.name) + ".txt"));
    std::vector<Seed> seeds;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with('#')) {
            seeds.push_back({line, {}});
            continue;
        }
        // Bytes before the first '#' line belong to no seed.
        FUZZ_CHECK(!seeds.empty());
        Bytes& bytes = seeds.back().bytes;
        std::istringstream pieces(line);
        // Starts afresh for each line, so a quote cannot run over a line end.
        bool bText = false;
        for (std::string piece; std::getline(pieces, piece, '\''); bText = !bText) {
            const Bytes more = bText ? Bytes(piece.begin(), piece.end()) : test::FromHex(piece);
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
    }
    return seeds;
}

}  // namespace fuzz
