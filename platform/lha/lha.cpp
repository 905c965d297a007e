/*
 * Maps each archiver number to the Japanese sentence the programs show for it. Every listed number
 * has its own fixed text, and any other value falls through to a generic message that quotes the
 * number, so callers always get something printable.
 */
#include "platform/lha/lha.h"

namespace lumera::lha {

QString archiverErrorText(int number) {
  switch (number) {
    case kLhaOk:
      return QStringLiteral("正常に終了しました。");
    case kLhaNoFiles:
      return QStringLiteral("圧縮するファイルが指定されていません。");
    case kLhaInputMissing:
      return QStringLiteral("圧縮するファイルが見つかりません。");
    case kLhaInputUnreadable:
      return QStringLiteral("圧縮するファイルを読み込めません。");
    case kLhaBadFileName:
      return QStringLiteral(
          "書庫に格納できないファイル名です（フォルダを含む名前、「.」で始まる隠しファイル、またはシフトJISで表せない文字）。");
    case kLhaInputTooLarge:
      return QStringLiteral("ファイルが大きすぎて書庫に格納できません（4GB以上）。");
    case kLhaCannotCreateArchive:
      return QStringLiteral("書庫ファイルを作成できません。");
    case kLhaArchiveMissing:
      return QStringLiteral("書庫ファイルが見つかりません。");
    case kLhaArchiveUnreadable:
      return QStringLiteral("書庫ファイルを読み込めません。");
    case kLhaTruncated:
      return QStringLiteral("書庫ファイルが途中で切れています。");
    case kLhaCorrupt:
      return QStringLiteral("書庫ファイルが壊れています。");
    case kLhaCrcError:
      return QStringLiteral("CRCエラーです。展開したデータが書庫の記録と一致しません。");
    case kLhaRefusedMemberName:
      return QStringLiteral(
          "書庫に不正なファイル名（フォルダ付き、「..」、絶対パス）があるため展開を中止しました。");
    case kLhaUnsupported:
      return QStringLiteral("対応していない書庫形式または圧縮方式です。");
    case kLhaCannotCreateFolder:
      return QStringLiteral("展開先フォルダを作成できません。");
    case kLhaWriteFailed:
      return QStringLiteral("ファイルを書き込めません（ディスクの空き不足など）。");
    case kLhaUndecodableName:
      return QStringLiteral("書庫のファイル名を読めません（Shift-JIS 以外の文字コード）。");
    case kLhaDuplicateMemberName:
      return QStringLiteral("書庫に同じ名前のファイルが複数あります（大文字・小文字の違いだけの名前を含む）。どれが正しいか決められません。");
    // Any value outside the enum, for example -1 or 18, lands here with the number filled into %1,
    // so the text still carries the number.
    default:
      return QStringLiteral("不明なエラーです（番号 %1）。").arg(number);
  }
}

}  // namespace lumera::lha
