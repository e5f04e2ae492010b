/*
 * Builds a photo list keyed by the number in each file name. Load filters and sorts the folder's
 * names, asks the derived class for each number and passes it to AddPicture, which keeps a sorted
 * number vector and a number-to-name map in step. Lookup goes by number through the map, GetAt and
 * the cursor walk by rank through the vector.
 */
#include "tools/PhotoList.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int CFilePic::TrailingNumber(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return -1;
    // For "IMG_0042.JPG" the point is at 8 and the walk back stops at 4, so "0042" is read as 42.
    size_t first = dot;
    while (first > 0 && IsDigit(name[first - 1])) --first;
    if (first == 0) return -1;  // nothing but digits before the point
    int number = 0;
    // A run too long for an int names no photo rather than a wrapped number.
    const auto [end, ec] = std::from_chars(name.data() + first, name.data() + dot, number);
    if (ec == std::errc::result_out_of_range) return -1;
    (void)end;
    return number;  // an empty run reads 0
}

bool CFilePic::Load(const std::string& folder) {
    m_numbers.clear();
    m_names.clear();
    m_cursor = 0;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const fs::path& path = it->path();
        if (platform::EqualsNoCase(path.extension().string(), ".jpg")) names.push_back(path.filename().string());
    }
    // Directory order is unspecified; sorting makes the duplicate that AddPicture keeps
    // predictable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const int number = GetPictureNumber(name);
        if (number != -1) AddPicture(number, name);
    }
    return !m_numbers.empty();
}

bool CFilePic::AddPicture(int number, const std::string& name) {
    if (number < 0 || m_names.count(number)) return false;
    // Inserting at the upper bound keeps the order without a sort: 5 goes between 3 and 7.
    m_numbers.insert(std::upper_bound(m_numbers.begin(), m_numbers.end(), number), number);
    m_names[number] = name;
    return true;
}

bool CFilePic::Lookup(int number, std::string& name) const {
    const auto it = m_names.find(number);
    if (it == m_names.end()) return false;
    name = it->second;
    return true;
}

bool CFilePic::GetAt(int index, int& number, std::string& name) const {
    if (index < 0 || index >= GetCount()) return false;
    number = m_numbers[static_cast<size_t>(index)];
    name = m_names.at(number);
    return true;
}

bool CFilePic::GetFirst(int& number, std::string& name) {
    m_cursor = 0;
    return GetNext(number, name);
}

bool CFilePic::GetNext(int& number, std::string& name) {
    // The cursor moves only on success, so calls past the end keep answering false.
    if (!GetAt(static_cast<int>(m_cursor), number, name)) return false;
    ++m_cursor;
    return true;
}
