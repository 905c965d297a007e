// Reading layout files: styles merged, repeats expanded, then the items built.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "platform/report/report.h"

namespace lumera::report {

namespace {

// Where a layout goes wrong, named so that whoever edits the file finds the spot.
[[noreturn]] void fail(const QString& where, const QString& what) {
  // Every check in this file ends here, and the Error thrown is caught by Project::Open, which
  // puts the message in ErrMsg and returns -1.
  throw Error(QStringLiteral("帳票レイアウトの誤り（%1）: %2").arg(where, what));
}

// Replaces "${var}" in every string value at any depth, so var "n" and value "3" turn "cell${n}"
// into "cell3". Object keys are left as they are, and numbers and booleans come back unchanged.
QJsonValue substitute(const QJsonValue& v, const QString& var, const QString& value) {
  if (v.isString()) {
    QString s = v.toString();
    s.replace(QStringLiteral("${") + var + QLatin1Char('}'), value);
    return s;
  }
  if (v.isArray()) {
    QJsonArray a;
    for (const QJsonValue& e : v.toArray()) a.append(substitute(e, var, value));
    return a;
  }
  if (v.isObject()) {
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) it.value() = substitute(it.value(), var, value);
    return o;
  }
  return v;
}

// A nested repeat has no position of its own, so the offset goes to each of its components
// instead. A missing left or top counts as 0, so the item ends up exactly at the offset.
QJsonObject shifted(QJsonObject o, double dx, double dy) {
  if (o.value(QStringLiteral("type")).toString() == QLatin1String("repeat")) {
    QJsonArray children;
    for (const QJsonValue& c : o.value(QStringLiteral("components")).toArray())
      children.append(shifted(c.toObject(), dx, dy));
    o.insert(QStringLiteral("components"), children);
    return o;
  }
  o.insert(QStringLiteral("left"), o.value(QStringLiteral("left")).toDouble() + dx);
  o.insert(QStringLiteral("top"), o.value(QStringLiteral("top")).toDouble() + dy);
  return o;
}

// Turns the component lists of a page into Items. It expands repeats, merges styles, and reads a
// region's or band's children through components again.
class Reader {
 public:
  explicit Reader(const QJsonObject& styles) : styles_(styles) {}

  // Items come out in file order, and a repeat's copies take the repeat's place in that order.
  QList<Item> components(const QJsonArray& list, const QString& where) {
    QList<Item> out;
    for (const QJsonValue& v : list) {
      if (!v.isObject()) fail(where, QStringLiteral("部品はオブジェクトで書きます"));
      QJsonObject o = v.toObject();
      if (o.value(QStringLiteral("type")).toString() == QLatin1String("repeat")) {
        // The default of -1 makes a missing count fail, while a count of 0 is accepted and simply
        // adds nothing.
        const int count = o.value(QStringLiteral("count")).toInt(-1);
        const QString var = o.value(QStringLiteral("var")).toString();
        if (count < 0 || var.isEmpty()) fail(where, QStringLiteral("repeat には count と var が要ります"));
        const QJsonObject step = o.value(QStringLiteral("step")).toObject();
        const double dx = step.value(QStringLiteral("left")).toDouble();
        const double dy = step.value(QStringLiteral("top")).toDouble();
        // With count 3 and step left 10, the copies get ${var} replaced by "1", "2" and "3" and
        // are moved by 0, 10 and 20.
        for (int i = 1; i <= count; ++i) {
          QJsonArray copies;
          for (const QJsonValue& c : o.value(QStringLiteral("components")).toArray())
            copies.append(shifted(substitute(c, var, QString::number(i)).toObject(), dx * (i - 1), dy * (i - 1)));
          // The copies are read again, so a repeat inside a repeat expands too. Its copies see the
          // outer variable already replaced, and each copy gets its styles merged.
          out << components(copies, where);
        }
        continue;
      }
      // Styles are merged first, so item reads one flat object.
      out << item(withStyle(o, where), where);
    }
    return out;
  }

 private:
  // Names in "style" are split on spaces and applied left to right, so a later style overwrites an
  // earlier one's keys. The component's own keys then win over both. For example, style font
  // {family X, size 9} with own font {bold true} gives {family X, size 9, bold true}.
  QJsonObject withStyle(QJsonObject o, const QString& where) {
    const QJsonValue sv = o.value(QStringLiteral("style"));
    // Without a style key the object passes through unchanged, with no font merging.
    if (sv.isUndefined()) return o;
    const QStringList names = sv.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QJsonObject merged;
    for (const QString& n : names) {
      // An unknown style name stops the whole file instead of being skipped.
      if (!styles_.contains(n)) fail(where, QStringLiteral("スタイル %1 がありません").arg(n));
      const QJsonObject s = styles_.value(n).toObject();
      for (auto it = s.begin(); it != s.end(); ++it) merged.insert(it.key(), it.value());
    }
    for (auto it = o.begin(); it != o.end(); ++it) {
      // A font given in part keeps the style's other font settings.
      if (it.key() == QLatin1String("font") && merged.value(it.key()).isObject()) {
        QJsonObject f = merged.value(it.key()).toObject();
        const QJsonObject own = it.value().toObject();
        for (auto fi = own.begin(); fi != own.end(); ++fi) f.insert(fi.key(), fi.value());
        merged.insert(it.key(), f);
      } else {
        merged.insert(it.key(), it.value());
      }
    }
    return merged;
  }

  // An absent or empty value returns a default QColor and so stands for "not set". Any other text
  // must be a name QColor::fromString accepts, or the layout fails.
  static QColor color(const QJsonValue& v, const QString& where) {
    if (v.isUndefined() || v.toString().isEmpty()) return {};
    const QColor c = QColor::fromString(v.toString());
    if (!c.isValid()) fail(where, QStringLiteral("色 %1 が読めません").arg(v.toString()));
    return c;
  }

  Item item(const QJsonObject& o, const QString& parentWhere) {
    Item it;
    it.name = o.value(QStringLiteral("name")).toString();
    const QString type = o.value(QStringLiteral("type")).toString();
    // The error path grows by the item's name, or by its type if unnamed, so an unnamed text on
    // page "Invoice.front" is reported as "Invoice.front.text".
    const QString where = parentWhere + QLatin1Char('.') + (it.name.isEmpty() ? type : it.name);
    static const QMap<QString, Item::Type> types = {
        {QStringLiteral("text"), Item::Type::Text},       {QStringLiteral("memo"), Item::Type::Memo},
        {QStringLiteral("picture"), Item::Type::Picture}, {QStringLiteral("line"), Item::Type::Line},
        {QStringLiteral("box"), Item::Type::Box},         {QStringLiteral("region"), Item::Type::Region},
        {QStringLiteral("band"), Item::Type::Band}};
    // A missing type reads as an empty string and fails here too. Repeats never reach this point
    // because components has already expanded them.
    if (!types.contains(type)) fail(where, QStringLiteral("部品の種類 \"%1\" はありません").arg(type));
    it.type = types.value(type);
    it.left = o.value(QStringLiteral("left")).toDouble();
    it.top = o.value(QStringLiteral("top")).toDouble();
    it.width = o.value(QStringLiteral("width")).toDouble();
    it.height = o.value(QStringLiteral("height")).toDouble();

    // Texts: "field" is short for the template "{field}".
    it.source = o.value(QStringLiteral("source")).toString();
    it.field = o.value(QStringLiteral("field")).toString();
    it.text = o.value(QStringLiteral("text")).toString();
    // Explicit text wins over field. For source "order" and field "total" the text becomes
    // "{order.total}", and without a source it becomes "{total}". Pictures keep their field and
    // get no template.
    if (it.text.isEmpty() && !it.field.isEmpty() && it.type != Item::Type::Picture)
      it.text = QLatin1Char('{') + (it.source.isEmpty() ? QString() : it.source + QLatin1Char('.')) + it.field +
                QLatin1Char('}');
    // Prefix and suffix are added even around an empty text, so prefix "No. " alone gives the text
    // "No. ".
    it.text = o.value(QStringLiteral("prefix")).toString() + it.text + o.value(QStringLiteral("suffix")).toString();

    const QJsonObject font = o.value(QStringLiteral("font")).toObject();
    // Family and size are set only when given, so Item's own defaults survive otherwise.
    if (font.contains(QStringLiteral("family"))) it.family = font.value(QStringLiteral("family")).toString();
    if (font.contains(QStringLiteral("size"))) it.fontSize = font.value(QStringLiteral("size")).toDouble();
    it.bold = font.value(QStringLiteral("bold")).toBool();
    it.italic = font.value(QStringLiteral("italic")).toBool();
    it.underline = font.value(QStringLiteral("underline")).toBool();
    // The size that results must be above zero for every type, lines and boxes included.
    if (it.fontSize <= 0) fail(where, QStringLiteral("文字の大きさが正しくありません"));

    const bool memo = it.type == Item::Type::Memo;
    // Unless align or valign says otherwise, text sits to the left, at the top in a memo and
    // centred vertically elsewhere.
    Qt::Alignment h = Qt::AlignLeft, v = memo ? Qt::AlignTop : Qt::AlignVCenter;
    // An empty or "left" value keeps left alignment; any other unknown word fails.
    const QString ha = o.value(QStringLiteral("align")).toString();
    if (ha == QLatin1String("center")) h = Qt::AlignHCenter;
    else if (ha == QLatin1String("right")) h = Qt::AlignRight;
    else if (!ha.isEmpty() && ha != QLatin1String("left")) fail(where, QStringLiteral("align は left / center / right です"));
    const QString va = o.value(QStringLiteral("valign")).toString();
    if (va == QLatin1String("top")) v = Qt::AlignTop;
    else if (va == QLatin1String("middle")) v = Qt::AlignVCenter;
    else if (va == QLatin1String("bottom")) v = Qt::AlignBottom;
    else if (!va.isEmpty()) fail(where, QStringLiteral("valign は top / middle / bottom です"));
    it.align = h | v;
    // Color is replaced only when the key is present. An empty string there sets a default, unset
    // QColor.
    if (o.contains(QStringLiteral("color"))) it.color = color(o.value(QStringLiteral("color")), where);
    if (o.contains(QStringLiteral("padding"))) it.padding = o.value(QStringLiteral("padding")).toDouble();
    // Wrapping is on by default only for memos.
    it.wrap = o.value(QStringLiteral("wrap")).toBool(memo);
    it.grow = o.value(QStringLiteral("grow")).toBool();
    it.fit = o.value(QStringLiteral("fit")).toBool();
    it.blockGap = o.value(QStringLiteral("blockGap")).toDouble();

    // Fill is read every time, so an absent fill is a default QColor.
    it.fill = color(o.value(QStringLiteral("fill")), where);
    // A box is framed on all four sides unless frame says otherwise, and other types get no frame.
    // Every character must be L, T, R or B, and a repeated letter such as "LL" passes.
    it.frame = o.value(QStringLiteral("frame")).toString(it.type == Item::Type::Box ? QStringLiteral("LTRB") : QString());
    for (const QChar c : it.frame)
      if (!QStringLiteral("LTRB").contains(c)) fail(where, QStringLiteral("frame は L T R B の組み合わせです"));
    if (o.contains(QStringLiteral("pen"))) it.pen = o.value(QStringLiteral("pen")).toDouble();
    if (o.contains(QStringLiteral("penColor"))) it.penColor = color(o.value(QStringLiteral("penColor")), where);
    it.stretch = o.value(QStringLiteral("stretch")).toBool();
    it.collapse = o.value(QStringLiteral("collapse")).toBool();
    // A picture without a field takes its file name as text. This replaces whatever text, prefix
    // and suffix produced above.
    if (it.type == Item::Type::Picture && it.field.isEmpty() && o.contains(QStringLiteral("file")))
      it.text = o.value(QStringLiteral("file")).toString();

    // The children come from "bands", not "components". Repeats there are expanded first, and each
    // result must be a band.
    if (it.type == Item::Type::Region) {
      it.children = components(o.value(QStringLiteral("bands")).toArray(), where);
      for (const Item& b : it.children)
        if (b.type != Item::Type::Band) fail(where, QStringLiteral("領域 (region) に置けるのはバンドだけです"));
    } else if (it.type == Item::Type::Band) {
      static const QMap<QString, Item::BandKind> kinds = {
          {QStringLiteral("title"), Item::BandKind::Title},
          {QStringLiteral("groupHeader"), Item::BandKind::GroupHeader},
          {QStringLiteral("data"), Item::BandKind::Data},
          {QStringLiteral("groupFooter"), Item::BandKind::GroupFooter},
          {QStringLiteral("summary"), Item::BandKind::Summary}};
      const QString kind = o.value(QStringLiteral("kind")).toString();
      // A missing kind reads as an empty string and fails like an unknown one.
      if (!kinds.contains(kind)) fail(where, QStringLiteral("バンドの種類 \"%1\" はありません").arg(kind));
      it.kind = kinds.value(kind);
      it.groupField = o.value(QStringLiteral("groupField")).toString();
      it.repeat = o.value(QStringLiteral("repeat")).toBool();
      it.newPage = o.value(QStringLiteral("newPage")).toBool();
      it.master = o.value(QStringLiteral("master")).toString();
      it.masterField = o.value(QStringLiteral("masterField")).toString();
      it.detailField = o.value(QStringLiteral("detailField")).toString();
      // Group bands need the field they group on, and data bands need the source read earlier for
      // texts.
      if ((it.kind == Item::BandKind::GroupHeader || it.kind == Item::BandKind::GroupFooter) && it.groupField.isEmpty())
        fail(where, QStringLiteral("グループのバンドには groupField が要ります"));
      if (it.kind == Item::BandKind::Data && it.source.isEmpty())
        fail(where, QStringLiteral("データバンドには source が要ります"));
      // Only regions and bands read children, so refusing both here keeps bands from nesting at
      // any depth.
      it.children = components(o.value(QStringLiteral("components")).toArray(), where);
      for (const Item& c : it.children)
        if (c.type == Item::Type::Band || c.type == Item::Type::Region)
          fail(where, QStringLiteral("バンドの中にバンドや領域は置けません"));
    }
    return it;
  }

  // The root "styles" object: a style name maps to an object whose keys are merged into
  // components.
  QJsonObject styles_;
};

// "B4" and "B5" give the JIS sizes, the same as "JisB4" and "JisB5". Any other name, including an
// empty one, fails.
QPageSize::PageSizeId paperId(const QString& name, const QString& where) {
  static const QMap<QString, QPageSize::PageSizeId> papers = {
      {QStringLiteral("A3"), QPageSize::A3},       {QStringLiteral("A4"), QPageSize::A4},
      {QStringLiteral("A5"), QPageSize::A5},       {QStringLiteral("B4"), QPageSize::JisB4},
      {QStringLiteral("B5"), QPageSize::JisB5},    {QStringLiteral("JisB4"), QPageSize::JisB4},
      {QStringLiteral("JisB5"), QPageSize::JisB5}, {QStringLiteral("Letter"), QPageSize::Letter}};
  if (!papers.contains(name)) fail(where, QStringLiteral("用紙 \"%1\" はありません").arg(name));
  return papers.value(name);
}

}  // namespace

// Close runs first and reports_ is filled only at the end, so a failure leaves the project closed
// with no reports. fileName_ keeps the name either way. The return is 0 on success, and -1 with
// ErrMsg set on failure.
int Project::Open(const QString& FileName) {
  Close();
  fileName_ = FileName;
  try {
    QFile f(FileName);
    // A missing file and an unreadable one are checked apart so their messages differ.
    if (!QFileInfo::exists(FileName)) throw Error(QStringLiteral("帳票レイアウトファイルがありません: ") + FileName);
    if (!f.open(QIODevice::ReadOnly))
      throw Error(QStringLiteral("帳票レイアウトファイルを開けません: ") + FileName);
    const QByteArray bytes = f.readAll();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError) {
      const int line = int(bytes.left(pe.offset).count('\n')) + 1;
      throw Error(QStringLiteral("帳票レイアウトファイルを読めません: %1（%2 行目: %3）")
                      .arg(FileName)
                      .arg(line)
                      .arg(pe.errorString()));
    }
    // A root that is not an object gives an empty object, so such a file opens with no reports.
    const QJsonObject root = doc.object();
    // One Reader serves every report, so all pages share the same styles.
    Reader reader(root.value(QStringLiteral("styles")).toObject());
    QList<Report> reports;
    for (const QJsonValue& rv : root.value(QStringLiteral("reports")).toArray()) {
      const QJsonObject ro = rv.toObject();
      Report r;
      r.name = ro.value(QStringLiteral("name")).toString();
      // No page has been read yet, so the error names only the file.
      if (r.name.isEmpty()) fail(QFileInfo(FileName).fileName(), QStringLiteral("帳票に name がありません"));
      for (const QJsonValue& pv : ro.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject po = pv.toObject();
        Page p;
        p.name = po.value(QStringLiteral("name")).toString();
        const QString where = r.name + QLatin1Char('.') + p.name;
        // Paper defaults to A4 and orientation to portrait.
        p.paper = paperId(po.value(QStringLiteral("paper")).toString(QStringLiteral("A4")), where);
        const QString orient = po.value(QStringLiteral("orientation")).toString(QStringLiteral("portrait"));
        if (orient != QLatin1String("portrait") && orient != QLatin1String("landscape"))
          fail(where, QStringLiteral("orientation は portrait / landscape です"));
        p.orientation = orient == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
        const QJsonObject m = po.value(QStringLiteral("margins")).toObject();
        p.marginLeft = m.value(QStringLiteral("left")).toDouble();
        p.marginTop = m.value(QStringLiteral("top")).toDouble();
        p.items = reader.components(po.value(QStringLiteral("components")).toArray(), where);
        // Bands must sit inside a region, and a page may hold at most one region, which is checked
        // only at the top level of the page.
        int regions = 0;
        for (const Item& i : p.items)
          if (i.type == Item::Type::Region) ++regions;
          else if (i.type == Item::Type::Band) fail(where, QStringLiteral("バンドは領域 (region) の中に置きます"));
        if (regions > 1) fail(where, QStringLiteral("1ページに置ける領域 (region) は一つです"));
        r.pages << p;
      }
      // A report with an empty or missing pages list is an error. Duplicate report names are not
      // checked.
      if (r.pages.isEmpty()) fail(r.name, QStringLiteral("ページがありません"));
      reports << r;
    }
    // The reports are published only now, after every one has passed its checks.
    reports_ = reports;
    open_ = true;
    return 0;
  } catch (const Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

void Project::Close() {
  open_ = false;
  reports_.clear();
}

QStringList Project::ReportNames() const {
  QStringList n;
  for (const Report& r : reports_) n << r.name;
  return n;
}

// Returns the first report with that name. The pointer points into reports_, so it is valid only
// until the next Close or Open.
const Report* Project::FindReport(const QString& Name) const {
  for (const Report& r : reports_)
    if (r.name == Name) return &r;
  return nullptr;
}

namespace {
// Searches depth first, an item before its children and earlier siblings before later ones, and
// returns the first match.
Item* findIn(QList<Item>& items, const QString& name) {
  for (Item& i : items) {
    if (i.name == name) return &i;
    if (Item* c = findIn(i.children, name)) return c;
  }
  return nullptr;
}
}  // namespace

// The PageName is split at the first dot: "Invoice.back" searches the page named "back", and
// "Invoice" alone searches only the first page of that report. If no page matches, the search
// moves on to any later report of the same name before returning nullptr.
Item* Project::FindComponent(const QString& PageName, const QString& Name) {
  const qsizetype dot = PageName.indexOf(QLatin1Char('.'));
  const QString reportName = dot < 0 ? PageName : PageName.left(dot);
  const QString pageName = dot < 0 ? QString() : PageName.mid(dot + 1);
  for (Report& r : reports_) {
    if (r.name != reportName) continue;
    for (Page& p : r.pages)
      if (pageName.isEmpty() || p.name == pageName) return findIn(p.items, Name);
  }
  return nullptr;
}

// A slash is added only when the folder lacks one, so ("forms", "sales") gives "forms/sales.json"
// and an empty folder gives "sales.json".
QString ProjectFileName(const QString& PgDir, const QString& Project) {
  QString dir = PgDir;
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir + Project + QStringLiteral(".json");
}

}  // namespace lumera::report
