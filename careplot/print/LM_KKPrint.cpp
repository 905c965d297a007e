/*
 * Builds the plan print's work tables in the plans database and then runs the report over them.
 * Each print first counts the weeks that hold any text, writes a one-row header from the plan
 * header, the patient name and the hospital master, then walks the plan rows in order of 行.
 * Builder collects one list of print rows per week and writes each list into its numbered week
 * table, and all weeks end up gathered in the week-1 table. execute reads that table and the
 * header table and hands them to the report project; the A4-small print first changes the layout
 * of a project opened for that print alone.
 */
#include "careplot/print/LM_KKPrint.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <array>
#include <cmath>

#include "common/CommonFuncWrap.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/PictureReader.h"
#include "common/comDir.h"

namespace lumera {

namespace {

const QString kWK = QStringLiteral("WK_看護計画");
const QString kWKH = QStringLiteral("WK_HEAD_看護計画");
const QString kWKI = QStringLiteral("WK_INFO_看護計画");
const QString kHead = QStringLiteral("WP_HEAD_看護計画");
const QString kKanjaPage = QStringLiteral("Kanja_A4.MainPage");
constexpr double kSmallPicture = 0.32;
constexpr double kSmallFont = 8;

// Wraps a name in double quotes so that Japanese table and column names can stand in SQL.
QString q(const QString& ident) { return QLatin1Char('"') + ident + QLatin1Char('"'); }
// fld("患者向", 9) gives 患者向9, the column of day 9.
QString fld(const char* base, int n) { return QString::fromUtf8(base) + QString::number(n); }

// WP_看護計画, WP_看護計画2 … / WP_看護計画_職員, WP_看護計画_職員2 …
QString weekTable(TLMCKKPrint::Kind kind, int t) {
  const QString base = kind == TLMCKKPrint::Kind::Kanja ? QStringLiteral("WP_看護計画") : QStringLiteral("WP_看護計画_職員");
  // Week 1 uses the bare name: week 3 of the patient kind is WP_看護計画3.
  return t == 1 ? base : base + QString::number(t);
}
const char* mukeBase(TLMCKKPrint::Kind kind) { return kind == TLMCKKPrint::Kind::Kanja ? "KanjaMuke" : "ShokuinMuke"; }

// Empty text is stored as NULL, which the empty-row delete in write depends on.
QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// One row of a week's print table while it is built.
struct PrintRow {
  int week = 0;
  int gyo = 0;
  QString komoku1, komoku1disp;
  // Index 0 of each array is unused, so column n is at index n; gazo[n][k] is picture slot k of
  // column n.
  std::array<QString, 8> muke, hizuke, hizukeS;  // columns 1 … 7
  std::array<std::array<QString, 4>, 8> gazo;    // [column][slot 1 … 3]
};

// A row of a query by field name.
struct Row {
  const db::Rows* rows;
  int i;
  QVariant operator[](const QString& f) const { return rows->value(i, f); }
  QString text(const QString& f) const { return rows->value(i, f).toString(); }
};

}  // namespace

TLMCKKPrint::TLMCKKPrint() {
  // The wrap box is made only when a widget application runs; otherwise it stays null, and
  // WrapText receives null.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    wrapBox_ = std::make_unique<QPlainTextEdit>();
    SetupWrapMemo(wrapBox_.get());
  }
  TLCDir dir;
  QString pg;
  if (dir.GetImageDir(ImageDir) != 0 || dir.GetPgDir(pg) != 0) {
    // A failure is kept in setupError_ as well as in ErrMsg, so every later data step that finds
    // kango_ null reports the same text again.
    setupError_ = ErrMsg = dir.ErrMsg;
    return;
  }
  ProjectFile = report::ProjectFileName(pg, QStringLiteral("ProjectKK"));
  try {
    kango_ = std::make_unique<db::Connection>(AliasLocation(ConstDef::kAliasKango));
    master_ = std::make_unique<db::Connection>(AliasLocation(ConstDef::kAliasLumera));
  } catch (const db::Error& e) {
    // Both connections are dropped together, so kango_ and master_ are either both open or both
    // null.
    kango_.reset();
    master_.reset();
    setupError_ = ErrMsg = e.message();
  }
}

TLMCKKPrint::~TLMCKKPrint() = default;

int TLMCKKPrint::fail(const QString& message) {
  ErrMsg = message;
  return -1;
}

// Week w covers days kDaysPerWeek*(w-1)+1 through kDaysPerWeek*w, and it counts when any plan row
// has nonempty text in one of its columns. Counting stops at the first empty week: with weeks 1
// and 2 filled and week 3 empty, the result is 2 even if week 4 has text. An empty first week is
// an error.
int TLMCKKPrint::CountPrintWeeks(Kind kind) {
  if (!kango_) return fail(setupError_);
  const char* base = kind == Kind::Kanja ? "患者向" : "職員向";
  try {
    for (int w = 1; w <= ConstDef::kWeeks; ++w) {
      QStringList cond;
      for (int n = 1; n <= ConstDef::kDaysPerWeek; ++n)
        cond << QStringLiteral("(%1 <> '')").arg(q(fld(base, ConstDef::kDaysPerWeek * (w - 1) + n)));
      const qlonglong rows =
          kango_->query(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(q(kWK), cond.join(QStringLiteral(" OR "))))
              .value(0, 0)
              .toLongLong();
      if (rows == 0) {
        if (w == 1) return fail(QStringLiteral("1週目のデータがありません"));
        return w - 1;
      }
    }
    return ConstDef::kWeeks;
  } catch (const db::Error& e) {
    return fail(e.message());
  }
}

// Replaces the header table's contents with one row built from the first row of the work header,
// the work info and the hospital master. A missing source row gives NULLs, and the delete and the
// insert share one transaction.
int TLMCKKPrint::MakePrintHead() {
  if (!kango_) return fail(setupError_);
  try {
    const db::Rows h = kango_->query(QStringLiteral("SELECT \"説明\", \"医師名\", \"ＮＳ名\" FROM %1 ORDER BY rowid LIMIT 1").arg(q(kWKH)));
    const db::Rows i = kango_->query(QStringLiteral("SELECT \"患者名\" FROM %1 ORDER BY rowid LIMIT 1").arg(q(kWKI)));
    const db::Rows k = master_->query(
        QStringLiteral("SELECT \"病院名\", \"電話番号\", \"内線\" FROM \"M_基本情報\" ORDER BY rowid LIMIT 1"));
    auto v = [](const db::Rows& r, int col) { return r.isEmpty() ? QVariant() : r.value(0, col); };
    db::Transaction tx(*kango_);
    kango_->exec(QStringLiteral("DELETE FROM ") + q(kHead));
    kango_->exec(QStringLiteral("INSERT INTO %1 (\"Setsumei\", \"DoctorName\", \"NSName\", \"KanjaName\", \"ByoinName\", "
                                "\"TelNO\", \"TelNaisen\") VALUES (?, ?, ?, ?, ?, ?, ?)")
                     .arg(q(kHead)),
                 {v(h, 0), v(h, 1), v(h, 2), v(i, 0), v(k, 0), v(k, 1), v(k, 2)});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    return fail(e.message());
  }
}

namespace {

// Builds the week tables of one print in memory, as the plan rows are walked.
class Builder {
 public:
  Builder(TLMCKKPrint::Kind kind, int weeks, const db::Rows& head, const QString& imageDir, QPlainTextEdit* box)
      : kind_(kind), weeks_(weeks), head_{&head, 0}, pictures_(imageDir), box_(box) {
    // There is one list of print rows per printed week; index t-1 holds week t.
    tables_.resize(weeks);
  }

  QString wrap(const QString& s, int n) const { return WrapText(s, n, box_); }

  // Opens a new print row for the plan row r in every week's table. The fill calls that follow
  // write into these last rows.
  void addGroupRow(const Row& r, const QString& disp, int width) {
    for (int t = 1; t <= weeks_; ++t) {
      PrintRow p;
      p.week = t;
      p.gyo = int(std::rint(r[QStringLiteral("行")].toDouble()));  // halves to even
      p.komoku1 = r.text(QStringLiteral("項目１"));
      p.komoku1disp = wrap(disp, width);
      tables_[t - 1] << p;
    }
  }

  // Patient texts, dates, explanations and up to three different pictures per column; the third
  // picture of a column makes the next plan row open a continuation row.
  void fillKanja(const Row& r, int width) {
    for (int t = 1; t <= weeks_; ++t) {
      PrintRow& p = tables_[t - 1].last();
      for (int n = 1; n <= ConstDef::kDaysPerWeek; ++n) {
        const int d = day(t, n);
        addBlock(p.muke[n], r.text(fld("患者向", d)), width);
        dates(p, n, d, width);
        // A name with a folder part could reach any file: it prints like a missing picture. A
        // missing file keeps its slot and the report shows nothing there.
        const QString pic = r.text(fld("画像番号", d));
        if (!PictureReader::IsPlainName(pic)) continue;
        QString path = pictures_.FilePath(pic);
        // When the reader gives no path, the bare name is joined to the image folder, so the slot
        // is still taken.
        if (path.isEmpty()) path = pictures_.Dir() + pic;
        auto& slots = p.gazo[n];
        if (slots[1] == path || slots[2] == path || slots[3] == path) continue;
        // The path goes into the first empty slot of 1 to 3, and filling slot 3 sets overflow.
        // When all three slots are full, the picture is left out of this row.
        for (int k = 1; k <= 3; ++k) {
          if (!slots[k].isEmpty()) continue;
          slots[k] = path;
          if (k == 3) overflow = true;
          break;
        }
      }
    }
  }

  // Staff texts, every line of them after a check square.
  void fillShokuin(const Row& r) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (int t = 1; t <= weeks_; ++t) {
      PrintRow& p = tables_[t - 1].last();
      for (int n = 1; n <= ConstDef::kDaysPerWeek; ++n) {
        const int d = day(t, n);
        QString s = r.text(fld("職員向", d));
        if (!s.isEmpty()) {
          // Texts typed on this platform break lines with LF alone; every kind of line break
          // starts a new checked line.
          s = QStringLiteral("□") + s.replace(lineBreak, QStringLiteral("\r\n□"));
          addBlock(p.muke[n], s, 8);
        }
        dates(p, n, d, 8);
      }
    }
  }

  // Adds one memo row per week, with gyo 0, filled from the header's 職員向メモ columns of each day and
  // placed after all plan rows.
  void addMemoRows() {
    for (int t = 1; t <= weeks_; ++t) {
      PrintRow p;
      p.week = t;
      p.gyo = 0;
      p.komoku1 = p.komoku1disp = QStringLiteral("メモ");
      for (int n = 1; n <= ConstDef::kDaysPerWeek; ++n) {
        const int d = day(t, n);
        p.muke[n] = wrap(head_.text(fld("職員向メモ", d)), 8);
        dates(p, n, d, 8);
      }
      tables_[t - 1] << p;
    }
  }

  // Set by fillKanja when a third picture lands in a column; MakeKanjaPrintData then opens a
  // continuation row and clears the flag.
  bool overflow = false;

  // Writes the week tables, removes the rows without any text, and gathers all weeks in the
  // week-1 table, week by week.
  void write(db::Connection& c) {
    const QString base = QString::fromUtf8(mukeBase(kind_));
    QStringList cols = {q("week"), q("gyo"), q("GroupKey"), q("komoku1"), q("komoku1disp")};
    for (int n = 1; n <= 7; ++n) cols << q(base + QString::number(n));
    for (int n = 1; n <= 7; ++n) cols << q(fld("Hizuke", n));
    for (int n = 1; n <= 7; ++n) cols << q(fld("HizukeS", n));
    if (kind_ == TLMCKKPrint::Kind::Kanja)
      for (int n = 1; n <= 7; ++n)
        for (int k = 1; k <= 3; ++k) cols << q(fld("Gazo", n * 10 + k));
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
    QStringList allNull;
    for (int n = 1; n <= 7; ++n) allNull << QStringLiteral("(%1 Is null)").arg(q(base + QString::number(n)));

    // Every one of the kWeeks tables is cleared, not only those used now, so a shorter print
    // leaves no weeks behind from an earlier, longer one.
    for (int t = 1; t <= ConstDef::kWeeks; ++t) c.exec(QStringLiteral("DELETE FROM ") + q(weekTable(kind_, t)));
    for (int t = 1; t <= weeks_; ++t) {
      const QString table = weekTable(kind_, t);
      db::Statement ins(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(q(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
      for (const PrintRow& p : tables_[t - 1]) {
        int i = 0;
        ins.bind(i++, p.week);
        ins.bind(i++, p.gyo);
        // GroupKey is written as 1 for every row.
        ins.bind(i++, 1);
        ins.bind(i++, orNull(p.komoku1));
        ins.bind(i++, orNull(p.komoku1disp));
        for (int n = 1; n <= 7; ++n) ins.bind(i++, orNull(p.muke[n]));
        for (int n = 1; n <= 7; ++n) ins.bind(i++, orNull(p.hizuke[n]));
        for (int n = 1; n <= 7; ++n) ins.bind(i++, orNull(p.hizukeS[n]));
        if (kind_ == TLMCKKPrint::Kind::Kanja)
          for (int n = 1; n <= 7; ++n)
            for (int k = 1; k <= 3; ++k) ins.bind(i++, orNull(p.gazo[n][k]));
        ins.execute();
      }
      // FinishPrintTable
      c.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(q(table), allNull.join(QStringLiteral(" AND "))));
      if (t > 1)
        c.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2 ORDER BY rowid").arg(q(weekTable(kind_, 1)), q(table)));
    }
  }

 private:
  // If kDaysPerWeek is 7, day(2, 3) is 10.
  static int day(int t, int n) { return ConstDef::kDaysPerWeek * (t - 1) + n; }
  void addBlock(QString& cell, const QString& text, int width) const {
    if (text.isEmpty()) return;
    const QString w = wrap(text, width);
    // Texts from several plan rows in one cell are each wrapped, then joined with a carriage
    // return.
    cell = cell.isEmpty() ? w : cell + QLatin1Char('\r') + w;
  }
  void dates(PrintRow& p, int n, int d, int width) const {
    const QVariant date = head_[fld("日付", d)];
    // The date is written only when it is set, but the date's explanation is written every time,
    // wrapped to the same width as the texts.
    if (db::IsDateSet(date)) p.hizuke[n] = date.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    p.hizukeS[n] = wrap(head_.text(fld("日付説明", d)), width);
  }

  TLMCKKPrint::Kind kind_;
  int weeks_;
  Row head_;
  PictureReader pictures_;
  QPlainTextEdit* box_;
  QList<QList<PrintRow>> tables_;
};

}  // namespace

int TLMCKKPrint::MakeKanjaPrintData(const QString& Paper) {
  // Paper sets the wrap widths. A4 wraps the first item at 4, later items at 4 and texts at 9; A4S
  // uses 5, 5 and 11; B4 uses 5, 11 and 11.
  if (Paper != QLatin1String("A4") && Paper != QLatin1String("A4S") && Paper != QLatin1String("B4"))
    return fail(QStringLiteral("用紙の指定が正しくありません: ") + Paper);
  const int weeks = CountPrintWeeks(Kind::Kanja);
  if (weeks <= 0) return -1;
  if (MakePrintHead() != 0) return -1;
  const bool a4 = Paper == QLatin1String("A4");
  const int firstWidth = a4 ? 4 : 5;
  const int groupWidth = Paper == QLatin1String("B4") ? 11 : (a4 ? 4 : 5);
  const int textWidth = a4 ? 9 : 11;
  try {
    db::KeepAttached keep(*kango_);
    const db::Rows head = kango_->query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid LIMIT 1").arg(q(kWKH)));
    if (head.isEmpty()) return fail(QStringLiteral("看護計画のヘッダがありません"));
    const db::Rows rows = kango_->query(QStringLiteral("SELECT * FROM %1 ORDER BY \"行\"").arg(q(kWK)));
    Builder b(Kind::Kanja, weeks, head, ImageDir, wrapBox_.get());
    // The first plan row opens the first group before the loop, and since prev already equals its
    // item, the loop does not open that group again.
    QString prev = rows.value(0, QStringLiteral("項目１")).toString();
    b.addGroupRow(Row{&rows, 0}, prev, firstWidth);
    for (int i = 0; i < rows.size(); ++i) {
      const Row r{&rows, i};
      const QString item = r.text(QStringLiteral("項目１"));
      if (item != prev || b.overflow) {
        // A continuation row of the same item leaves the item column empty.
        const QString disp = item != prev ? item : QString();
        prev = item;
        b.addGroupRow(r, disp, groupWidth);
        b.overflow = false;
      }
      b.fillKanja(r, textWidth);
    }
    // All week tables are written in one transaction.
    db::Transaction tx(*kango_);
    b.write(*kango_);
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    return fail(e.message());
  }
}

int TLMCKKPrint::MakeShokuinPrintData() {
  const int weeks = CountPrintWeeks(Kind::Shokuin);
  if (weeks <= 0) return -1;
  if (MakePrintHead() != 0) return -1;
  try {
    db::KeepAttached keep(*kango_);
    const db::Rows head = kango_->query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid LIMIT 1").arg(q(kWKH)));
    if (head.isEmpty()) return fail(QStringLiteral("看護計画のヘッダがありません"));
    const db::Rows rows = kango_->query(QStringLiteral("SELECT * FROM %1 ORDER BY \"行\"").arg(q(kWK)));
    // The staff print wraps every item at 4 and opens a new row only when the item changes,
    // because no pictures are involved.
    Builder b(Kind::Shokuin, weeks, head, ImageDir, wrapBox_.get());
    QString prev = rows.value(0, QStringLiteral("項目１")).toString();
    b.addGroupRow(Row{&rows, 0}, prev, 4);
    for (int i = 0; i < rows.size(); ++i) {
      const Row r{&rows, i};
      const QString item = r.text(QStringLiteral("項目１"));
      if (item != prev) {
        prev = item;
        b.addGroupRow(r, item, 4);
      }
      b.fillShokuin(r);
    }
    // Memo rows are added after all plan rows, so each week's memo is its last row.
    b.addMemoRows();
    db::Transaction tx(*kango_);
    b.write(*kango_);
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    return fail(e.message());
  }
}

// Makes every picture kSmallPicture square and moves each KanjaMuke text up by the height removed.
// shrink holds the loss of that column's last picture, and the value left after column 7 also
// shortens DataBand1. A component missing from the page throws, and its name is reported through
// ErrMsg.
int TLMCKKPrint::AdjustA4SmallLayout(report::Project& p) {
  try {
    auto comp = [&](const QString& name) {
      report::Item* i = p.FindComponent(kKanjaPage, name);
      if (!i) throw report::Error(QStringLiteral("帳票部品 %1 がページ %2 にありません").arg(name, kKanjaPage));
      return i;
    };
    double shrink = 0;
    for (int i = 1; i <= 7; ++i) {
      for (int k = 1; k <= 3; ++k) {
        report::Item* b = comp(QStringLiteral("Bitmap%1%2").arg(i).arg(k));
        shrink = b->height - kSmallPicture;
        b->height = kSmallPicture;
        b->width = kSmallPicture;
      }
      report::Item* m = comp(QStringLiteral("KanjaMuke%1").arg(i));
      m->fontSize = kSmallFont;
      m->top -= shrink;
    }
    comp(QStringLiteral("DataMemoKomoku1disp"))->fontSize = kSmallFont;
    comp(QStringLiteral("DataBand1"))->height -= shrink;
    comp(QStringLiteral("TextTitle"))->fontSize = 20;
    for (const char* n : {"DataTextKanjaName", "DataTextNO"}) comp(QString::fromUtf8(n))->fontSize = kSmallFont;
    auto fontAndTop = [&](const char* n, double dy) {
      report::Item* i = comp(QString::fromUtf8(n));
      i->fontSize = kSmallFont;
      i->top += dy;
    };
    fontAndTop("DataTextSetsumei", -0.03);
    fontAndTop("DataTextDoctor", -0.06);
    fontAndTop("DataTextNurce", -0.06);
    // The title band loses the same 0.06 that the doctor and nurse texts moved up, and
    // DataView1Region grows by 0.06.
    comp(QStringLiteral("DataView1TitleBand"))->height -= 0.06;
    fontAndTop("DataTextByoinName", 0.03);
    fontAndTop("DataTextTel", 0.03);
    // The extension sits on the line of the telephone number it belongs to.
    fontAndTop("DataTextTelNaisen", 0.03);
    fontAndTop("TextTelNaisen", 0.03);
    comp(QStringLiteral("DataView1Region"))->height += 0.06;
    return 0;
  } catch (const report::Error& e) {
    return fail(e.message());
  }
}

int TLMCKKPrint::execute(const QString& Report, Kind kind, report::Project* adjusted) {
  report::Project own;
  report::Project& p = adjusted ? *adjusted : own;
  // A project the caller has already opened is used as it is; otherwise the project file is opened
  // here.
  if (!p.IsOpen() && p.Open(ProjectFile) != 0) return fail(p.ErrMsg);
  report::Data data;
  try {
    const QString conn = kind == Kind::Kanja ? QStringLiteral("RvDataSetConnectionKK")
                                             : QStringLiteral("RvDataSetConnectionKK_Shokuin");
    // The week-1 table is read in rowid order, the order in which write appended the weeks.
    data.sets[conn] = kango_->query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(weekTable(kind, 1))));
    data.sets[QStringLiteral("RvDataSetConnectionHKK")] =
        kango_->query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(kHead)));
  } catch (const db::Error& e) {
    return fail(e.message());
  }
  // A plan form is printed as one single-sided copy, whoever set the output up.
  report::Output out = Output;
  out.copiesAndDuplex = false;
  if (p.Execute(Report, data, out) != 0) return fail(p.ErrMsg);
  return 0;
}

int TLMCKKPrint::PrintKanjaA4() {
  if (MakeKanjaPrintData(QStringLiteral("A4")) != 0) return -1;
  // Both A4 forms run the report Kanja_A4; they differ only in the wrap widths and the layout.
  return execute(QStringLiteral("Kanja_A4"), Kind::Kanja);
}

int TLMCKKPrint::PrintKanjaA4Small() {
  if (MakeKanjaPrintData(QStringLiteral("A4S")) != 0) return -1;
  // The project is opened for this print alone, so the smaller layout never outlives it.
  report::Project p;
  if (p.Open(ProjectFile) != 0) return fail(p.ErrMsg);
  if (AdjustA4SmallLayout(p) != 0) return -1;
  const int rc = execute(QStringLiteral("Kanja_A4"), Kind::Kanja, &p);
  // The project is closed whether or not the report succeeded, and the report's result is
  // returned.
  p.Close();
  return rc;
}

int TLMCKKPrint::PrintKanjaB4() {
  if (MakeKanjaPrintData(QStringLiteral("B4")) != 0) return -1;
  return execute(QStringLiteral("Kanja_B4"), Kind::Kanja);
}

int TLMCKKPrint::PrintShokuin() {
  if (MakeShokuinPrintData() != 0) return -1;
  return execute(QStringLiteral("Shokuin"), Kind::Shokuin);
}

}  // namespace lumera
