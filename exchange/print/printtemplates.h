// Print templates: small text files "tw*.vor" in the "wizard" subfolder of a template folder,
// in a format of our own: "Key=Value" lines, '#' starts a comment.
//
//   Title=Week overview           the document title shown in the print dialog
//   Field=event                   the first user field: the kind of folder it serves
//   Field=day,                    further user fields, joined: the view names it serves
//   Field=week
//   Layout=week                   what it prints: day, week, month or tasks
//   Orientation=landscape         or portrait (the default)
//
// Templates are read only from the installation's template folder and the user's own (the
// configured template path may name these two, in its order; any other folder is ignored).
//
//   TwPrintTemplateList list(u"event", TwPrintTemplateFolders(settings));
//   int16_t i = list.FindForView(u"week");
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/desk/deskservices.h"
#include "platform/obj/zepstring.h"

struct TwPrintTemplate {
    ZepString title;
    std::vector<ZepString> fields;  // the user fields in order
    std::string layout = "week";
    bool landscape = false;
    std::filesystem::path file;
};

// Reads one template file; false for a file that is not one (too large, not text, no kind).
bool TwReadPrintTemplate(const std::filesystem::path& file, TwPrintTemplate& out);

// The installation's and the user's template folders, in the order the template path (setting
// 30) gives them; both, installation first, when it names neither.
std::vector<std::filesystem::path> TwPrintTemplateFolders(const ZepRef<DeskPathSettings>& settings);

inline constexpr uint16_t kTwSettingTemplatePath = 30;

class TwPrintTemplateList {
  public:
    TwPrintTemplateList(ZepString kind, std::vector<std::filesystem::path> folders);

    void Fill();
    size_t GetCount() const { return templates_.size(); }
    const TwPrintTemplate& Get(size_t index) const { return templates_.at(index); }
    const ZepString& GetKind() const { return kind_; }
    // The views text: fields 2 to n joined without a separator.
    ZepString GetViews(size_t index) const;
    int16_t FindForView(const ZepString& view) const;
    // Deletes the template's file when it lies inside one of the folders; then fills again.
    bool Delete(size_t index);

  private:
    ZepString kind_;
    std::vector<std::filesystem::path> folders_;
    std::vector<TwPrintTemplate> templates_;
};
