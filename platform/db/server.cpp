#include "platform/db/server.h"
#include "platform/db/lock.h"
#include "platform/db/server_engine.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <QFile>

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace lumera::db {

namespace {

// The longest wait for a server that does not answer: a nurse's window must not hang on a
// network that went away.
constexpr int kMaxConnectSeconds = 10;

bool isUri(const QString& s) {
  return s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
         s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}
bool isConnectionString(const QString& s) { return !isUri(s) && s.contains(QLatin1Char('=')); }
bool isServiceName(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]+$"));
  return re.match(s).hasMatch();
}

// libpq's texts end in a line break and may run over several lines.
QString fromPg(const char* s) {
  return s ? QString::fromUtf8(s).simplified() : QString();
}

struct ConnInfo {
  PQconninfoOption* options = nullptr;
  ~ConnInfo() {
    if (options) PQconninfoFree(options);
  }
  QString value(const char* keyword) const {
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
      if (qstrcmp(o->keyword, keyword) == 0) return QString::fromUtf8(o->val);
    return {};
  }
};

// Reasons the server gave that mean its database is not there (a login went through to it).
bool missingDatabase(const QString& reason) {
  return reason.contains(QLatin1String("database \"")) && reason.contains(QLatin1String("does not exist"));
}

// "careplot@ns-pc2": the process as the kernel names it and the host.
QByteArray sessionName() {
  QFile comm(QStringLiteral("/proc/self/comm"));
  QByteArray program = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
  if (program.isEmpty()) program = "lumera";
  // The server keeps at most 63 bytes of it.
  return (program + '@' + WorkstationName().toUtf8()).left(63);
}

}  // namespace

QString ServerDisplayName(const QString& server) {
  QString s = server.trimmed();
  if (isUri(s)) {
    // postgresql://user:secret@host/db → postgresql://user@host/db
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z]+://[^:@/?#]*):[^@/?#]*@"));
    s.replace(userInfo, QStringLiteral("\\1@"));
    static const QRegularExpression param(QStringLiteral("([?&])password=[^&#]*&?"), QRegularExpression::CaseInsensitiveOption);
    s.replace(param, QStringLiteral("\\1"));
    if (s.endsWith(QLatin1Char('?')) || s.endsWith(QLatin1Char('&'))) s.chop(1);
    return s;
  }
  if (isConnectionString(s)) {
    static const QRegularExpression kw(QStringLiteral("\\bpassword\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S*)\\s*"),
                                       QRegularExpression::CaseInsensitiveOption);
    return s.replace(kw, QString()).trimmed();
  }
  if (isServiceName(s)) return QStringLiteral("サービス ") + s;
  // Neither form: whatever stands between a ":" and an "@" may be a mistyped password.
  static const QRegularExpression secret(QStringLiteral(":[^:@/?#]*@"));
  return s.replace(secret, QStringLiteral("@"));
}

bool IsValidWardName(const QString& ward) {
  if (ward.isEmpty() || ward.toUtf8().size() > 63 || ward.at(0).isDigit() ||
      ward.startsWith(QLatin1String("pg_"), Qt::CaseInsensitive))
    return false;
  for (const QChar c : ward)
    if (!c.isLetterOrNumber() && c != QLatin1Char('_')) return false;
  return true;
}

struct ServerConnection::Result {
  std::unique_ptr<PGresult, decltype(&PQclear)> r{nullptr, &PQclear};
};

ServerConnection::ServerConnection(const QString& server, const QString& ward)
    : display_(ServerDisplayName(server)), ward_(ward) {
  const QString given = server.trimmed();
  if (!IsValidWardName(ward_))
    throw Error(QStringLiteral("ワード名「%1」は使えません。英数字と「_」で指定してください（先頭は数字と pg_ 以外）").arg(ward_));
  if (given.isEmpty())
    throw Error(QStringLiteral("サーバーが指定されていません。postgresql://… の URI かサービス名で指定してください"));
  QByteArray target;
  if (isUri(given) || isConnectionString(given))
    target = given.toUtf8();
  else if (isServiceName(given))
    target = "service=" + given.toUtf8();
  else
    throw Error(QStringLiteral("サーバーの指定が正しくありません: %1（postgresql://… の URI かサービス名で指定してください）").arg(display_));

  // libpq's own reason is left out here: it may quote a part of the text, password included.
  ConnInfo info;
  char* parseError = nullptr;
  info.options = PQconninfoParse(target.constData(), &parseError);
  if (parseError) PQfreemem(parseError);
  if (!info.options && !isUri(given) && !isConnectionString(given))
    throw Error(QStringLiteral("サービス %1 が pg_service.conf にありません").arg(given));
  if (!info.options)
    throw Error(QStringLiteral("サーバーの指定が正しくありません: %1（postgresql://… の URI かサービス名で指定してください）").arg(display_));

  // A URI may ask for a shorter wait, never for a longer one or none.
  int timeout = info.value("connect_timeout").toInt();
  if (timeout <= 0 || timeout > kMaxConnectSeconds) timeout = kMaxConnectSeconds;
  const QByteArray timeoutText = QByteArray::number(timeout);
  // Keywords after dbname override the expanded URI.
  // The program and the workstation name every session, so that a lock another one holds can be
  // told to the user by who holds it.
  const QByteArray appName = sessionName();
  const char* keys[] = {"dbname", "connect_timeout", "client_encoding", "application_name", nullptr};
  const char* values[] = {target.constData(), timeoutText.constData(), "UTF8", appName.constData(), nullptr};

  QElapsedTimer clock;
  clock.start();
  conn_ = PQconnectdbParams(keys, values, 1);
  if (!conn_) throw Error(QStringLiteral("サーバー %1 に接続できません（メモリが足りません）").arg(display_));
  if (PQstatus(conn_) != CONNECTION_OK) {
    const QString reason = fromPg(PQerrorMessage(conn_));
    const bool neededPassword = PQconnectionNeedsPassword(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    const QString user = info.value("user");
    const QString who = user.isEmpty() ? QString() : QStringLiteral("（ユーザー %1）").arg(user);
    if (neededPassword)
      throw Error(QStringLiteral("サーバー %1 にログインできません%2: パスワードが必要です。.pgpass か pg_service.conf に置いてください")
                      .arg(display_, who));
    // Whether the server answered at all tells a refused login from a server that is down, in
    // any language the server speaks.
    PGPing ping = PQPING_NO_RESPONSE;
    if (clock.elapsed() < (timeout - 1) * 1000) ping = PQpingParams(keys, values, 1);
    switch (ping) {
      case PQPING_NO_ATTEMPT:
        if (!isUri(given) && !isConnectionString(given) && reason.contains(QLatin1String("service")))
          throw Error(QStringLiteral("サービス %1 が pg_service.conf にありません").arg(given));
        throw Error(QStringLiteral("サーバーの指定が正しくありません: %1: %2").arg(display_, reason));
      case PQPING_NO_RESPONSE:
        throw Error(QStringLiteral("サーバー %1 に接続できません。サーバーが止まっているか、ネットワークで届きません: %2")
                        .arg(display_, reason));
      default:
        if (missingDatabase(reason))
          throw Error(QStringLiteral("サーバー %1 にデータベース %2 がありません: %3")
                          .arg(display_, info.value("dbname"), reason));
        throw Error(QStringLiteral("サーバー %1 がログインを拒みました%2: %3").arg(display_, who, reason));
    }
  }
  // Dates travel as ISO text whatever the server's own setting; notices would only go to stderr.
  try {
    exec(QStringLiteral("SET DateStyle = ISO, YMD"));
    exec(QStringLiteral("SET client_min_messages = warning"));
  } catch (const Error&) {
    // A constructor that throws runs no destructor: the connection goes here.
    PQfinish(conn_);
    conn_ = nullptr;
    throw;
  }
}

ServerConnection::~ServerConnection() {
  if (conn_) PQfinish(conn_);
}

QString ServerConnection::quote(const QString& identifier) const {
  const QByteArray raw = identifier.toUtf8();
  char* q = PQescapeIdentifier(conn_, raw.constData(), size_t(raw.size()));
  if (!q) throw Error(QStringLiteral("名前「%1」をサーバー %2 に渡せません").arg(identifier, display_));
  const QString out = QString::fromUtf8(q);
  PQfreemem(q);
  return out;
}

QString ServerConnection::literal(const QString& text) const {
  const QByteArray raw = text.toUtf8();
  char* q = PQescapeLiteral(conn_, raw.constData(), size_t(raw.size()));
  if (!q) throw Error(QStringLiteral("文字列「%1」をサーバー %2 に渡せません").arg(text, display_));
  const QString out = QString::fromUtf8(q);
  PQfreemem(q);
  return out;
}

QString ServerConnection::table(const QString& name) const { return quote(ward_) + QLatin1Char('.') + quote(name); }

bool ServerConnection::wardExists() {
  return !query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1"), {ward_}).isEmpty();
}

void ServerConnection::requireWard() {
  if (!wardExists())
    throw Error(QStringLiteral("サーバー %1 にワード %2 がありません（lumeractl server init で作成します）").arg(display_, ward_));
}

QStringList ServerConnection::tables() {
  const Rows r = query(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                      "ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind = 'r' AND c.relname <> ALL($2::text[])"),
                       {ward_, detail::internalTables()});
  QStringList out;
  for (const QVariantList& row : r.data) out << row.at(0).toString();
  return out;
}

bool ServerConnection::keepsFirstRows() {
  if (keepsFirstRows_ < 0)
    keepsFirstRows_ = query(QStringLiteral("SELECT pg_catalog.to_regclass($1) IS NOT NULL"),
                            {table(QString::fromLatin1(kFirstRowsTable))})
                          .value(0, 0)
                          .toBool();
  return keepsFirstRows_ == 1;
}

ServerConnection::Result ServerConnection::run(const QString& sql, const QVariantList& params, const QString& table) {
  const int n = int(params.size());
  std::vector<QByteArray> texts(static_cast<size_t>(n));
  std::vector<const char*> values(size_t(n), nullptr);
  std::vector<int> lengths(size_t(n), 0), formats(size_t(n), 0);
  std::vector<Oid> types(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    const QVariant& v = params.at(i);
    if (v.isNull() || !v.isValid()) continue;
    QByteArray& t = texts[size_t(i)];
    switch (v.typeId()) {
      case QMetaType::QByteArray:
        t = v.toByteArray();
        formats[size_t(i)] = 1;
        types[size_t(i)] = 17;  // bytea, sent as its bytes
        break;
      case QMetaType::Bool:
        t = v.toBool() ? "true" : "false";
        types[size_t(i)] = 16;
        break;
      case QMetaType::QDate:
        if (!v.toDate().isValid()) continue;
        t = v.toDate().toString(Qt::ISODate).toLatin1();
        types[size_t(i)] = 1082;
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        t = QByteArray::number(v.toDouble(), 'g', 17);
        break;
      default:
        t = v.toString().toUtf8();
    }
    values[size_t(i)] = t.constData();
    lengths[size_t(i)] = int(t.size());
  }
  const QByteArray text = sql.toUtf8();
  Result res;
  res.r.reset(PQexecParams(conn_, text.constData(), n, types.data(), values.data(), lengths.data(), formats.data(), 0));
  const ExecStatusType st = res.r ? PQresultStatus(res.r.get()) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return res;

  if (PQstatus(conn_) != CONNECTION_OK) {
    inTransaction_ = false;
    throw Error(QStringLiteral("サーバー %1 との接続が切れました（%2）").arg(display_, fromPg(PQerrorMessage(conn_))));
  }
  const PGresult* r = res.r.get();
  const QString state = r ? fromPg(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
  const QString primary = r ? fromPg(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : fromPg(PQerrorMessage(conn_));
  QString tableName = table;
  if (tableName.isEmpty() && r) tableName = fromPg(PQresultErrorField(r, PG_DIAG_TABLE_NAME));
  const QString where = tableName.isEmpty() ? QStringLiteral("サーバー %1 のワード %2").arg(display_, ward_)
                                            : QStringLiteral("サーバー %1 のワード %2 のテーブル %3").arg(display_, ward_, tableName);
  if (state == QLatin1String("23514")) {
    static const QRegularExpression bytes(QStringLiteral("^bytes:(.*):(\\d+)$"));
    const auto m = bytes.match(fromPg(PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME)));
    if (m.hasMatch())
      throw Error(QStringLiteral("%1: フィールド「%2」は %3 バイトまでです").arg(where, m.captured(1), m.captured(2)));
  }
  if (state == QLatin1String("23502"))
    throw Error(QStringLiteral("%1: フィールド「%2」は入力が必要です").arg(where, fromPg(PQresultErrorField(r, PG_DIAG_COLUMN_NAME))));
  if (state == QLatin1String("23505")) throw Error(QStringLiteral("%1: 同じキーの行がすでにあります").arg(where));
  if (state == QLatin1String("42P01")) throw Error(QStringLiteral("%1 がありません").arg(where));
  if (state == QLatin1String("42P06"))
    throw Error(QStringLiteral("サーバー %1 にはワード %2 がすでにあります").arg(display_, ward_));
  if (state == QLatin1String("3F000"))
    throw Error(QStringLiteral("サーバー %1 にワード %2 がありません（lumeractl server init で作成します）").arg(display_, ward_));
  if (state == QLatin1String("42501")) throw Error(QStringLiteral("%1: この操作の権限がありません（%2）").arg(where, primary));
  if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
    throw Error(QStringLiteral("%1: 他のプログラムが使用中です（%2）").arg(where, primary), Error::Reason::Busy);
  throw Error(QStringLiteral("%1: 操作できませんでした（%2）").arg(where, primary));
}

Rows ServerConnection::query(const QString& sql, const QVariantList& params, const QString& table) {
  const Result res = run(sql, params, table);
  const PGresult* r = res.r.get();
  Rows out;
  const int cols = PQnfields(r);
  std::vector<Oid> types(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    out.columns << QString::fromUtf8(PQfname(r, c));
    types[size_t(c)] = PQftype(r, c);
  }
  const int rows = PQntuples(r);
  out.data.reserve(rows);
  for (int i = 0; i < rows; ++i) {
    QVariantList row;
    row.reserve(cols);
    for (int c = 0; c < cols; ++c) {
      if (PQgetisnull(r, i, c)) {
        row << QVariant();
        continue;
      }
      const char* v = PQgetvalue(r, i, c);
      switch (types[size_t(c)]) {
        case 16:
          row << QVariant(v[0] == 't');
          break;
        case 17: {
          size_t len = 0;
          unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &len);
          row << QVariant(QByteArray(reinterpret_cast<const char*>(b), qsizetype(len)));
          PQfreemem(b);
          break;
        }
        case 20:
        case 21:
        case 23:
        case 26:
          row << QVariant(QByteArray(v).toLongLong());
          break;
        case 700:
        case 701:
        case 1700:
          row << QVariant(QByteArray(v).toDouble());
          break;
        case 1082:
          row << QVariant(QDate::fromString(QString::fromLatin1(v), Qt::ISODate));
          break;
        default:
          row << QVariant(QString::fromUtf8(v));
      }
    }
    out.data << row;
  }
  return out;
}

int ServerConnection::exec(const QString& sql, const QVariantList& params, const QString& table) {
  const Result res = run(sql, params, table);
  return QByteArray(PQcmdTuples(res.r.get())).toInt();
}

void ServerConnection::listen(const QString& channel) { exec(QStringLiteral("LISTEN ") + quote(channel)); }

int ServerConnection::socket() const { return conn_ ? PQsocket(conn_) : -1; }

QStringList ServerConnection::notifications() {
  QStringList out;
  if (!conn_ || !PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK)
    throw Error(QStringLiteral("サーバー %1 との接続が切れました（%2）").arg(display_, fromPg(PQerrorMessage(conn_))));
  while (PGnotify* n = PQnotifies(conn_)) {
    out << QString::fromUtf8(n->extra);
    PQfreemem(n);
  }
  return out;
}

bool ServerConnection::alive() {
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return false;
  // An idle session is sent nothing: whatever came meanwhile is a server that shut down saying
  // goodbye, then closing. Reading until the close shows it; libpq reads the goodbye in one call
  // and notices the close in the next.
  for (int i = 0; i < 3; ++i) {
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    if (!PQconsumeInput(conn_)) return false;
    if (i == 2) return false;
  }
  return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

void ServerConnection::begin() {
  if (inTransaction_) throw Error(QStringLiteral("サーバー %1: トランザクションはすでに始まっています").arg(display_));
  exec(QStringLiteral("BEGIN"));
  inTransaction_ = true;
}

void ServerConnection::commit() {
  if (!inTransaction_) throw Error(QStringLiteral("サーバー %1: 確定するトランザクションがありません").arg(display_));
  inTransaction_ = false;
  exec(QStringLiteral("COMMIT"));
}

void ServerConnection::rollback() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  exec(QStringLiteral("ROLLBACK"));
}

ServerTransaction::~ServerTransaction() {
  if (done_) return;
  try {
    c_.rollback();
  } catch (const Error&) {
    // The connection went: the server rolled the transaction back itself.
  }
}

void ServerTransaction::commit() {
  done_ = true;
  c_.commit();
}

QString ServerColumnType(const Field& f) {
  switch (f.kind) {
    case Kind::Text:
      // The size is a Shift-JIS byte count, which the byte rule keeps; a length in characters
      // here would only refuse first, without naming the field.
      return QStringLiteral("varchar");
    case Kind::Memo:
      return QStringLiteral("text");
    case Kind::Short:
      return QStringLiteral("smallint");
    case Kind::Integer:
      return QStringLiteral("integer");
    case Kind::Float:
      return QStringLiteral("double precision");
    case Kind::Date:
      return QStringLiteral("date");
    case Kind::Logical:
      return QStringLiteral("boolean");
    case Kind::Picture:
      return QStringLiteral("bytea");
  }
  return QStringLiteral("text");
}

QString ServerByteRule(const ServerConnection& c, const Field& f) {
  // convert_to(…, 'SJIS') would count like CP932 but refuses what CP932 cannot hold (emoji, the
  // wave dash of Linux input methods), which the suite keeps at two bytes each. So the rule
  // counts as the suite does: every character two bytes, less one for each ASCII or half-width
  // katakana character (the only one-byte characters; text never holds NUL).
  // That count is at most the text's UTF-8 bytes and at most two a character, so a text within
  // either is within the size without the regular expression, which would otherwise cost a
  // plan's save (a thousand cells, four texts each) several times the rest of its work.
  const QString col = c.quote(f.name);
  return QStringLiteral("octet_length(%1) <= %2 OR char_length(%1) * 2 <= %2 OR "
                        "char_length(%1) * 2 - char_length(regexp_replace(%1, '[^\\u0001-\\u007f\\uff61-\\uff9f]', '', 'g')) <= %2")
      .arg(col)
      .arg(f.size);
}

}  // namespace lumera::db

namespace lumera::db {

void CreateFirstRows(ServerConnection& c) {
  const QString record = c.table(QString::fromLatin1(kFirstRowsTable));
  // The table as a regclass: a dump of the ward (pg_dump) keeps it as the table's name, and a
  // restore finds the restored table under it, where a bare oid would name nothing there.
  c.exec(QStringLiteral("CREATE TABLE %1 (rel regclass PRIMARY KEY, name text NOT NULL, first jsonb)").arg(record));
  // Names are found without regard to case, whole or by their beginning.
  c.exec(QStringLiteral("CREATE INDEX lumera_first_rows_name ON %1 (lower(name) text_pattern_ops)").arg(record));
  // The first row by the row number, as a folder's table gives it by rowid, built of its columns
  // (jsonb_build_object takes 100 arguments: 50 columns a call). A plain function, not a
  // trigger: the server keeps a compiled trigger function for every table it fired on, and a
  // session that wrote thousands of plans then spent most of its time on their caches; to_jsonb
  // of the whole row likewise keeps a row type for every table. Everything it uses is named by
  // schema, so no search path can put another object in its way.
  c.exec(QStringLiteral(
             "CREATE FUNCTION %1.lumera_record_first_rows(ward text, names text[]) RETURNS void LANGUAGE plpgsql "
             "SET search_path = pg_catalog, pg_temp AS $body$\n"
             "DECLARE n text; t oid; tname text; expr text; r jsonb;\n"
             "BEGIN\n"
             "  FOREACH n IN ARRAY names LOOP\n"
             "    EXECUTE format('SELECT f.rel::oid, f.name FROM %I.%I f WHERE lower(f.name) = lower($1)', ward, %2) INTO t, tname USING n;\n"
             "    CONTINUE WHEN t IS NULL;\n"
             "    SELECT string_agg('jsonb_build_object(' || cols || ')', ' || ' ORDER BY g) INTO expr FROM (\n"
             "      SELECT g, string_agg(format('%L, %I', attname, attname), ', ' ORDER BY attnum) AS cols FROM (\n"
             "        SELECT a.attname, a.attnum, (row_number() OVER (ORDER BY a.attnum) - 1) / 50 AS g FROM pg_attribute a\n"
             "        WHERE a.attrelid = t AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> 'lumera_rowid') x GROUP BY g) y;\n"
             "    EXECUTE format('SELECT %s FROM %I.%I ORDER BY lumera_rowid LIMIT 1', coalesce(expr, '''{}''::jsonb'), ward, tname) INTO r;\n"
             "    EXECUTE format('UPDATE %I.%I SET first = $1 WHERE rel = $2::regclass', ward, %2) USING r, t;\n"
             "  END LOOP;\n"
             "END\n$body$")
             .arg(c.quote(c.ward()), c.literal(QString::fromLatin1(kFirstRowsTable))));
  c.keepsFirstRows_ = 1;
}

QString ServerTextArray(const QStringList& texts) {
  QStringList q;
  for (const QString& t : texts)
    q << QLatin1Char('"') + QString(t).replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\"")) + QLatin1Char('"');
  return QStringLiteral("{") + q.join(QLatin1Char(',')) + QStringLiteral("}");
}

void RecordFirstRows(ServerConnection& c, const QStringList& tables) {
  if (tables.isEmpty() || !c.keepsFirstRows()) return;
  QStringList names;
  for (const QString& t : tables) names << BaseName(t);
  c.query(QStringLiteral("SELECT %1.lumera_record_first_rows($1, $2::text[])").arg(c.quote(c.ward())), {c.ward(), ServerTextArray(names)});
}

void CreateServerTable(ServerConnection& c, const TableDef& def, const QString& nameIn) {
  const QString name = nameIn.isEmpty() ? BaseName(def.name) : BaseName(nameIn);
  // The row number keeps the order rows were written in, as a table file's rowid does.
  QStringList cols{QStringLiteral("%1 bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY").arg(c.quote(QStringLiteral("lumera_rowid")))};
  for (const Field& f : def.fields) {
    QString col = c.quote(f.name) + QLatin1Char(' ') + ServerColumnType(f);
    if (f.required) col += QStringLiteral(" NOT NULL");
    if (f.kind == Kind::Text) {
      // The name carries the field and its size into the message of a refused write.
      const QString rule = QStringLiteral("bytes:%1:%2").arg(f.name).arg(f.size);
      if (rule.toUtf8().size() > 63)
        throw Error(QStringLiteral("テーブル %1 のフィールド名「%2」が長すぎます").arg(name, f.name));
      col += QStringLiteral(" CONSTRAINT %1 CHECK (%2)").arg(c.quote(rule), ServerByteRule(c, f));
    }
    cols << col;
  }
  c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(c.table(name), cols.join(QStringLiteral(", "))), {}, name);
  for (const Index& ix : def.indexes) {
    QStringList fields;
    for (const QString& f : ix.fields) fields << c.quote(f);
    // Index names belong to the schema on the server, to the table file in a folder: thousands
    // of plan tables have indexes of the same names.
    const QString serverIndex =
        QStringLiteral("ix_") + QString::fromLatin1(QCryptographicHash::hash((name.toLower() + QLatin1Char('\n') + ix.name).toUtf8(),
                                                                             QCryptographicHash::Sha1)
                                                        .toHex()
                                                        .left(24));
    c.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
               .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), c.quote(serverIndex), c.table(name),
                    fields.join(QStringLiteral(", "))),
           {}, name);
    c.exec(QStringLiteral("COMMENT ON INDEX %1.%2 IS %3")
               .arg(c.quote(c.ward()), c.quote(serverIndex), c.literal(ix.name)),
           {}, name);
  }
  // An empty table is recorded as one; the engine records its first row with every change.
  if (c.keepsFirstRows())
    c.exec(QStringLiteral("INSERT INTO %1 (rel, name, first) VALUES ($1::regclass, $2, NULL) "
                          "ON CONFLICT (rel) DO UPDATE SET name = EXCLUDED.name, first = NULL")
               .arg(c.table(QString::fromLatin1(kFirstRowsTable))),
           {c.table(name), name}, name);
}

}  // namespace lumera::db

namespace lumera::db::detail {

QString internalTables() {
  return QStringLiteral("{%1,%2}").arg(QString::fromLatin1(kFirstRowsTable), QString::fromLatin1(kArchivesTable));
}

}  // namespace lumera::db::detail
