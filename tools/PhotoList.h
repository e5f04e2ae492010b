// The ".jpg" photos of a folder, numbered by the digits that end their file
// names (IMG_0042.JPG is photo 42) and kept in ascending number. Camera
// event matching pairs photos with events by this number; photo matching
// pairs them with markers in this order.
#pragma once

#include <map>
#include <string>
#include <vector>

class CFilePic {
public:
    virtual ~CFilePic() = default;

    // Replaces the list with the folder's photos: regular files whose
    // extension is ".jpg" in any case, in name order, so that of two photos
    // with one number the same one always stays. True when one was kept.
    bool Load(const std::string& folder);
    // False for a negative number or one already present (the first name stays).
    bool AddPicture(int number, const std::string& name);
    // The photo number of a file name, or -1 when it carries none.
    virtual int GetPictureNumber(const std::string& name) const = 0;

    bool Lookup(int number, std::string& name) const;
    // The index-th smallest number and its name; false outside 0..count-1.
    bool GetAt(int index, int& number, std::string& name) const;
    int GetCount() const { return static_cast<int>(m_numbers.size()); }
    bool GetFirst(int& number, std::string& name);
    bool GetNext(int& number, std::string& name);

protected:
    // The number rule both variants share: the run of digits just before
    // the last '.', which must be preceded by some other character.
    static int TrailingNumber(const std::string& name);

private:
    std::vector<int> m_numbers;  // ascending
    std::map<int, std::string> m_names;
    size_t m_cursor = 0;
};

// Photos of a drone's camera folder (camera event matching).
class CFilePicDJ : public CFilePic {
public:
    int GetPictureNumber(const std::string& name) const override { return TrailingNumber(name); }
};

// Photos of a hand-held camera (photo matching).
class CFilePicDSC : public CFilePic {
public:
    int GetPictureNumber(const std::string& name) const override { return TrailingNumber(name); }
};
