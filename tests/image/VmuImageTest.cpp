// WordSwap and the file-name rule for byte order. Fixture origins: the byte
// vectors and file names are the byte-order rules' known cases (folder
// names with dots, doubled extensions, letter case), plus a trailing-dot name.

#include "image/VmuImage.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WordSwap, ReversesEveryWholeGroupOfFourAndDropsATrailingPart) {
    struct Case {
        Bytes input;
        Bytes expected;
    };
    // When the length is not a multiple of four, the leftover one to three bytes are dropped from
    // the copy. For example, six bytes give four, three bytes give none, and five bytes AA to EE
    // give DD CC BB AA.
    const std::vector<Case> cases = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},       {{1, 2, 3, 4, 5, 6}, {4, 3, 2, 1}}, {{1, 2, 3}, {}}, {{}, {}},
        {{0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, {0xDD, 0xCC, 0xBB, 0xAA}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordSwap(c.input), c.expected);
}

TEST(WordSwap, IsItsOwnInverse) {
    Bytes image(kImageSize);
    // The values 0, 1, 2 and so on wrap at 256, so no group of four is a palindrome and one swap
    // has to change the image. Two swaps must restore it.
    std::iota(image.begin(), image.end(), std::uint8_t{0});
    Bytes swapped = WordSwap(image);
    EXPECT_NE(swapped, image);
    EXPECT_EQ(WordSwap(swapped), image);
}

TEST(WordSwap, InPlaceMatchesTheCopy) {
    Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes copy = WordSwap(bytes);
    // Unlike the copy, the in-place swap keeps the length, so only the first 8 of the 10 bytes are
    // compared against the copy.
    WordSwapInPlace(bytes);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), copy);
    EXPECT_EQ(bytes[8], 9);  // the trailing partial group is left alone
    EXPECT_EQ(bytes[9], 10);
}

TEST(ImageOrderForPath, ExtensionAfterTheLastDotOfTheNameDecides) {
    struct Case {
        std::string path;
        ImageOrder expected;
    };
    // Only the text after the last dot of the final path component counts, and case is ignored.
    // vmu and bin give Raw. Everything else gives Device: dcm, no extension, an empty path, a
    // trailing dot, "vmux", and a dot that appears only in a folder name.
    const std::vector<Case> cases = {
        {"image.VMU", ImageOrder::Raw},
        {"image.Vmu", ImageOrder::Raw},
        {"image.vmu", ImageOrder::Raw},
        {"image.bin", ImageOrder::Raw},
        {"image.BIN", ImageOrder::Raw},
        {"image.DCM", ImageOrder::Device},
        {"image.dcm", ImageOrder::Device},
        {"backup.dcm.bin", ImageOrder::Raw},
        {"backup.vmu.dcm", ImageOrder::Device},
        {"/dumps.old/image", ImageOrder::Device},
        {"/dumps.vmu/image", ImageOrder::Device},
        {"/home/user/cards/image.vmu", ImageOrder::Raw},
        {"image", ImageOrder::Device},
        {"image.txt", ImageOrder::Device},
        {"image.", ImageOrder::Device},
        {"image.vmux", ImageOrder::Device},
        {"", ImageOrder::Device},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageOrderForPath(c.path), c.expected) << '"' << c.path << '"';
}

TEST(PathExtension, IsTheTextAfterTheLastDotOfTheLastComponent) {
    // The extension comes back without its dot and with its case kept, as "Vmu" shows. It is empty
    // when the last component has no dot or ends in one.
    EXPECT_EQ(PathExtension("backup.dcm.bin"), "bin");
    EXPECT_EQ(PathExtension("image.Vmu"), "Vmu");
    EXPECT_EQ(PathExtension("/dumps.old/image"), "");
    EXPECT_EQ(PathExtension("image."), "");
    EXPECT_EQ(PathExtension("image"), "");
}

}  // namespace
