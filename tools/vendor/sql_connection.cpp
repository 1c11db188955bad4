#include "tools/vendor/sql_connection.h"

sql_transaction::sql_transaction(sql_connection& c) : c_(c) {
  begun_ = c_.run(c_.dialect() == sql_dialect::sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
}

sql_transaction::~sql_transaction() {
  if (begun_ && !done_) c_.run("ROLLBACK");
}

bool sql_transaction::commit() {
  if (!begun_ || done_) return false;
  done_ = true;
  if (c_.run("COMMIT")) return true;
  c_.run("ROLLBACK");  // PostgreSQL leaves a failed COMMIT's transaction ended already; harmless then
  return false;
}
