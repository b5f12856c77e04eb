// UiPrinter: the printer object of the window layer: which printer, its paper, copies, collation
// and output file. The print and printer set-up dialogs change it; the program reads it. Paper
// sizes are kept in device units; map unit 0 (the only one offered) answers them unchanged.
//
//   UiPrinter printer;
//   printer.SetMapUnit(0);
//   UiSize paper = printer.GetPaperSize();
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/uitypes.h"

// Paper orientation codes.
inline constexpr uint32_t kUiOrientationPortrait = 0;
inline constexpr uint32_t kUiOrientationLandscape = 1;
// Paper codes of the platform's paper enumeration (a few of them).
inline constexpr uint16_t kUiPaperA4 = 0;
inline constexpr uint16_t kUiPaperLetter = 1;
inline constexpr uint16_t kUiPaperUser = 0xFFFF;

class UiPrinter {
  public:
    // Names are 8-bit text in the program's text encoding.
    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    uint32_t GetOrientation() const { return orientation_; }
    void SetOrientation(uint32_t orientation) { orientation_ = orientation; }
    uint16_t GetPaper() const { return paper_; }
    void SetPaper(uint16_t paper) { paper_ = paper; }

    uint16_t GetMapUnit() const { return mapUnit_; }
    void SetMapUnit(uint16_t unit) { mapUnit_ = unit; }
    // In the map unit.
    UiSize GetPaperSize() const { return paperSize_; }
    void SetPaperSizeDevice(UiSize size) { paperSize_ = size; }

    uint16_t GetCopyCount() const { return copyCount_; }
    void SetCopyCount(uint16_t count) { copyCount_ = count; }
    bool IsCollate() const { return collate_; }
    void SetCollate(bool collate) { collate_ = collate; }
    bool IsPrintFileEnabled() const { return printToFile_; }
    void EnablePrintFile(bool enable) { printToFile_ = enable; }
    const std::string& GetPrintFile() const { return printFile_; }
    void SetPrintFile(std::string file) { printFile_ = std::move(file); }

  private:
    std::string name_;
    uint32_t orientation_ = kUiOrientationPortrait;
    uint16_t paper_ = kUiPaperA4;
    uint16_t mapUnit_ = 0;
    UiSize paperSize_;
    uint16_t copyCount_ = 1;
    bool collate_ = false;
    bool printToFile_ = false;
    std::string printFile_;
};
