/*
 * Finds the template folders, reads the template files in each folder's "wizard" subfolder, and
 * keeps those of one kind in a list that can be searched by view. TwPrintTemplateFolders supplies
 * the folders, the list's constructor calls Fill, and Fill passes each matching file to
 * TwReadPrintTemplate. An index is a position in the current list, so after Fill or Delete an
 * index held by a caller may mean another template.
 */
#include "exchange/print/printtemplates.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/base/resourcemanager.h"

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kMaxTemplateBytes = 64 * 1024;

// Counting '\r' as blank lets files with CRLF line ends read the same as those with LF.
std::string Trim(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t a = 0;
    while (a < s.size() && blank(s[a]))
        ++a;
    return s.substr(a);
}

// The shortest match is "tw.vor", 6 characters; the length test comes first so that substr never
// starts before the name.
bool Matches(const std::string& name) {
    return name.size() >= 6 && name.rfind("tw", 0) == 0 && name.substr(name.size() - 4) == ".vor";
}

// Whether `file` lies inside `folder`, both resolved.
bool Inside(const fs::path& file, const fs::path& folder) {
    std::error_code e1, e2;
    const fs::path f = fs::weakly_canonical(file, e1);
    const fs::path d = fs::weakly_canonical(folder, e2);
    if (e1 || e2)
        return false;
    // Compares whole path components, so "wizard2/x" does not count as inside "wizard". The folder
    // itself does not count either, since a component must be left over at the end.
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (di->empty())
            continue;
        if (fi == f.end() || *fi != *di)
            return false;
    }
    return fi != f.end();
}

}  // namespace

bool TwReadPrintTemplate(const fs::path& file, TwPrintTemplate& out) {
    std::error_code error;
    // When file_size fails it returns the largest uintmax_t, so such a file is turned away as too
    // large.
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kMaxTemplateBytes)
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // Everything is gathered in a local, so `out` stays untouched on each false return.
    TwPrintTemplate t;
    t.file = file;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find('\0') != std::string::npos)
            return false;
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first '=' splits the line: "Title=A=B" gives the title "A=B".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        // A repeated Title replaces the earlier one, while Field lines add up in file order. A
        // Layout outside the four names is passed over and leaves the default.
        if (key == "Title")
            t.title = ZepString::FromUtf8(value);
        else if (key == "Field")
            t.fields.push_back(ZepString::FromUtf8(value));
        else if (key == "Layout" &&
                 (value == "day" || value == "week" || value == "month" || value == "tasks"))
            t.layout = value;
        else if (key == "Orientation")
            t.landscape = value == "landscape";
    }
    // Fill calls front() on the fields, so a template needs at least one.
    if (t.fields.empty())
        return false;
    out = std::move(t);
    return true;
}

std::vector<fs::path> TwPrintTemplateFolders(const ZepRef<DeskPathSettings>& settings) {
    const fs::path installation = ResourceManager::ResourceFolder() / "templates";
    fs::path user;
    if (settings) {
        const std::string config = settings->GetPath(kDeskPathConfig).ToUtf8();
        if (!config.empty())
            user = fs::path(config) / "templates";
    }
    std::vector<fs::path> known{installation};
    if (!user.empty())
        known.push_back(user);
    if (!settings)
        return known;
    std::vector<fs::path> out;
    const std::string path = settings->GetPath(kTwSettingTemplatePath).ToUtf8();
    size_t start = 0;
    // A trailing ';' leaves start equal to the size; the empty entry this yields is skipped below.
    while (start <= path.size() && !path.empty()) {
        const size_t end = path.find(';', start);
        const fs::path folder = path.substr(start, end == std::string::npos ? end : end - start);
        for (const fs::path& k : known) {
            std::error_code e1, e2;
            if (!folder.empty() &&
                fs::weakly_canonical(folder, e1) == fs::weakly_canonical(k, e2) &&
                std::find(out.begin(), out.end(), k) == out.end())
                out.push_back(k);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out.empty() ? known : out;
}

TwPrintTemplateList::TwPrintTemplateList(ZepString kind, std::vector<fs::path> folders)
    : kind_(std::move(kind)), folders_(std::move(folders)) {
    Fill();
}

void TwPrintTemplateList::Fill() {
    templates_.clear();
    for (const fs::path& folder : folders_) {
        std::error_code error;
        std::vector<fs::path> files;
        for (fs::directory_iterator it(folder / "wizard", error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error) && !it->is_symlink(error) &&
                Matches(it->path().filename().string()))
                files.push_back(it->path());
        }
        // Directory order is unspecified; sorting makes the indexes repeatable and decides which
        // template FindForView meets first.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            TwPrintTemplate t;
            if (TwReadPrintTemplate(file, t) && t.fields.front() == kind_)
                templates_.push_back(std::move(t));
        }
    }
}

ZepString TwPrintTemplateList::GetViews(size_t index) const {
    ZepString views;
    const auto& fields = templates_.at(index).fields;
    // Starts at 1 because field 0 is the kind; the fields "day," and "week" give "day,week".
    for (size_t i = 1; i < fields.size(); ++i)
        views = views + fields[i];
    return views;
}

int16_t TwPrintTemplateList::FindForView(const ZepString& view) const {
    for (size_t i = 0; i < templates_.size(); ++i) {
        const ZepString views = GetViews(i);
        for (size_t part = views.TokenCount(u','); part-- > 0;)
            if (views.Token(part, u',') == view)
                return static_cast<int16_t>(i);
    }
    return -1;
}

bool TwPrintTemplateList::Delete(size_t index) {
    if (index >= templates_.size())
        return false;
    // A copy, because Fill clears the entry it comes from.
    const fs::path file = templates_[index].file;
    bool inside = false;
    for (const fs::path& folder : folders_)
        inside = inside || Inside(file, folder / "wizard");
    std::error_code error;
    const bool removed = inside && fs::remove(file, error);
    Fill();
    return removed;
}
