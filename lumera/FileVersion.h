#pragma once
// Reads the version information and the icon that the build embeds in each executable of the
// suite (lumera_embed_version in cmake/LumeraVersion.cmake): an ELF section ".lumera_version"
// holding "Key=Value" lines and an ELF section ".lumera_icon" holding a PNG picture.
#include <QPixmap>
#include <QString>

#include <cstdint>

namespace lumera {

// The fixed part of a version block (52 bytes): the numeric versions in the customary layout,
// most significant word = major, then minor, build and revision.
struct TFixedFileInfo {
  uint32_t dwSignature = 0;
  uint32_t dwStrucVersion = 0;
  uint32_t dwFileVersionMS = 0;
  uint32_t dwFileVersionLS = 0;
  uint32_t dwProductVersionMS = 0;
  uint32_t dwProductVersionLS = 0;
  uint32_t dwFileFlagsMask = 0;
  uint32_t dwFileFlags = 0;
  uint32_t dwFileOS = 0;
  uint32_t dwFileType = 0;
  uint32_t dwFileSubtype = 0;
  uint32_t dwFileDateMS = 0;
  uint32_t dwFileDateLS = 0;
};
static_assert(sizeof(TFixedFileInfo) == 52);

class TFileInfo {
 public:
  TFileInfo() = default;
  explicit TFileInfo(const QString& FileName) { SetFileName(FileName); }

  QString FileName() const { return fileName_; }
  // A name different from the current one reads everything again.
  void SetFileName(const QString& FileName);

  // Each is "UnKnown" when the file's version block lacks it, and empty when the file has no
  // version block at all.
  QString ProductVersion() const { return productVersion_; }
  QString CompanyName() const { return companyName_; }
  QString OriginalFilename() const { return originalFilename_; }
  QString FileDescription() const { return fileDescription_; }
  QString FileVersion() const { return fileVersion_; }
  QString InternalName() const { return internalName_; }
  QString ProductName() const { return productName_; }
  // The maker's copyright line; not one of the seven customary strings, "UnKnown" likewise.
  QString LegalCopyright() const { return legalCopyright_; }
  const TFixedFileInfo& FixedFileInfo() const { return fixed_; }
  bool HasVersionInfo() const { return hasBlock_; }

  // The file's small (16 × 16) and large (32 × 32) icon.
  QPixmap SmallIcon() const { return smallIcon_; }
  QPixmap LargeIcon() const { return largeIcon_; }

 private:
  void read();

  QString fileName_;
  bool hasBlock_ = false;
  QString productVersion_, companyName_, originalFilename_, fileDescription_, fileVersion_,
      internalName_, productName_, legalCopyright_;
  TFixedFileInfo fixed_;
  QPixmap smallIcon_, largeIcon_;
};

}  // namespace lumera
