// Photo lists: the number a file name carries, and a folder's photos in
// ascending number whatever order the folder lists them in.
#include "tools/PhotoList.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "reports/tests/ReportTestSupport.h"

namespace fs = std::filesystem;
using reporttest::TempFolder;

namespace {

// A number of -1 means that the name is not usable as a photo name.
struct NumberCase {
    const char* name;
    int number;
};

class PhotoNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PhotoNumber, BothVariantsReadTheTrailingDigits) {
    EXPECT_EQ(CFilePicDJ().GetPictureNumber(GetParam().name), GetParam().number);
    EXPECT_EQ(CFilePicDSC().GetPictureNumber(GetParam().name), GetParam().number);
}

// The digits right before the last dot count, so DJI_0001.v2.jpg gives 2. A prefix without digits
// gives 0, while digits without a prefix, a missing extension or an empty stem give -1.
INSTANTIATE_TEST_SUITE_P(Names, PhotoNumber,
                         ::testing::Values(NumberCase{"IMG_0042.JPG", 42}, NumberCase{"DSC01234.jpg", 1234},
                                           NumberCase{"IMG_A.jpg", 0}, NumberCase{"0042.jpg", -1},
                                           NumberCase{"IMG_0042", -1}, NumberCase{".jpg", -1},
                                           NumberCase{"DJI_0001.v2.jpg", 2},
                                           // a run past the int range names no photo
                                           NumberCase{"IMG_99999999999999.jpg", -1}));

void Touch(const fs::path& path) { reporttest::WriteAll(path, "x"); }

// The files are created out of order and with both spellings of the extension, so neither creation
// order nor letter case may affect the result.
TEST(PhotoList, PhotosComeInAscendingNumber) {
    TempFolder folder;
    for (const char* name : {"IMG_0003.JPG", "IMG_0001.JPG", "IMG_0002.jpg"}) Touch(folder.Path() / name);
    CFilePicDSC photos;
    ASSERT_TRUE(photos.Load(folder.WithSlash()));
    ASSERT_EQ(photos.GetCount(), 3);
    int number = 0;
    std::string name;
    const char* expected[] = {"IMG_0001.JPG", "IMG_0002.jpg", "IMG_0003.JPG"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(photos.GetAt(i, number, name));
        EXPECT_EQ(number, i + 1);
        EXPECT_EQ(name, expected[i]);
    }
    // Positions run from 0 to GetCount() - 1; anything outside returns false.
    EXPECT_FALSE(photos.GetAt(3, number, name));
    EXPECT_FALSE(photos.GetAt(-1, number, name));
    // The walk gives the same order.
    ASSERT_TRUE(photos.GetFirst(number, name));
    EXPECT_EQ(number, 1);
    ASSERT_TRUE(photos.GetNext(number, name));
    ASSERT_TRUE(photos.GetNext(number, name));
    EXPECT_EQ(number, 3);
    // The walk ends with false after the last photo and does not start over.
    EXPECT_FALSE(photos.GetNext(number, name));
}

TEST(PhotoList, OnlyJpgFilesCountAndTheFirstOfOneNumberStays) {
    TempFolder folder;
    // Both names read as 7. Only one can be kept, and it has to be A_7.jpg, the first by name.
    Touch(folder.Path() / "A_7.jpg");
    Touch(folder.Path() / "B_0007.jpg");
    Touch(folder.Path() / "notes_5.txt");
    // The extension must be jpg; jpeg is not accepted as a variant of it.
    Touch(folder.Path() / "raw_6.jpeg");
    fs::create_directory(folder.Path() / "x_9.jpg");  // a folder, not a photo
    CFilePicDJ photos;
    ASSERT_TRUE(photos.Load(folder.WithSlash()));
    EXPECT_EQ(photos.GetCount(), 1);
    std::string name;
    ASSERT_TRUE(photos.Lookup(7, name));
    EXPECT_EQ(name, "A_7.jpg");
    EXPECT_FALSE(photos.Lookup(9, name));
}

TEST(PhotoList, LoadingAnotherFolderReplacesTheList) {
    TempFolder a, empty;
    Touch(a.Path() / "IMG_0001.jpg");
    CFilePicDJ photos;
    ASSERT_TRUE(photos.Load(a.WithSlash()));
    // Load reports false when it finds no photo, but the old list is gone all the same. A caller
    // who wants to keep the previous photos has to load into another object first.
    EXPECT_FALSE(photos.Load(empty.WithSlash()));
    EXPECT_EQ(photos.GetCount(), 0);
    EXPECT_FALSE(photos.Load((a.Path() / "absent").string()));
}

// A refused picture leaves the list as it was: number 5 keeps its first name. The -1 matters
// because GetPictureNumber returns it for unusable names.
TEST(PhotoList, AddPictureRefusesNegativeAndRepeatedNumbers) {
    CFilePicDJ photos;
    EXPECT_TRUE(photos.AddPicture(5, "a_5.jpg"));
    EXPECT_FALSE(photos.AddPicture(5, "b_5.jpg"));
    EXPECT_FALSE(photos.AddPicture(-1, "c.jpg"));
    EXPECT_TRUE(photos.AddPicture(2, "d_2.jpg"));
    int number = 0;
    std::string name;
    // The picture added last comes first, so the list is kept in order by AddPicture and not only
    // by Load.
    ASSERT_TRUE(photos.GetAt(0, number, name));
    EXPECT_EQ(number, 2);
    ASSERT_TRUE(photos.Lookup(5, name));
    EXPECT_EQ(name, "a_5.jpg");
}

}  // namespace
