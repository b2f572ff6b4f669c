/*
 * Writes a generated organisation into the four tables that hold it. The rows are built completely
 * in memory first, then one writer per table copies its vector through a parameterised insert, all
 * inside a single transaction. Sub-divisions and departments go in before the users that carry
 * their ids, and the hierarchy, which names both users and departments, goes last. Those ids come
 * ready from the generator; only the hierarchy rows are numbered here.
 */
#include "data/query.h"
#include "schema/demo_org.h"
#include "schema/schema.h"

namespace orgtree {

namespace {

const char* Flag(bool yes) { return yes ? "T" : "F"; }

// The text of one system string, empty when the row is missing.
std::string SystemString(Database& db, int id) {
  Query q(db);
  q.SetSQL("select sys_str from system_strings where sys_id = :id");
  q.ParamByName("id").SetInteger(id);
  q.Open();
  return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

// The four counts are added in one query over rdb$database, which has a single row, so the sum is
// zero only when all four tables are empty. Generated ids start at 1, so rows already present
// could share ids with the new ones.
void RequireEmpty(Database& db) {
  Query q(db);
  q.SetSQL(
      "select (select count(*) from destination_nom) + (select count(*) from resolutors_nom) + "
      "(select count(*) from igroup) + (select count(*) from subdev) from rdb$database");
  q.Open();
  if (q.Fields(0).AsInteger() != 0) {
    throw DbError(
        "The demo organisation needs a database without departments, users, "
        "sub-divisions or hierarchy");
  }
}

// Each writer keeps its statement prepared and runs it once per row.
void WriteSubDivisions(Database& db, const std::vector<demo::SubDivision>& rows) {
  Query q(db);
  q.SetSQL("insert into subdev (sd_id, sd_text) values (:id, :text)");
  for (const demo::SubDivision& r : rows) {
    q.ParamByName("id").SetInteger(r.Id);
    q.ParamByName("text").SetString(r.Text);
    q.ExecSQL();
  }
}

void WriteDepartments(Database& db, const std::vector<demo::Department>& rows) {
  Query q(db);
  q.SetSQL(
      "insert into destination_nom (dest_id, dest_txt, dest_state, dest_type) "
      "values (:id, :txt, :state, :type)");
  for (const demo::Department& r : rows) {
    q.ParamByName("id").SetInteger(r.Id);
    q.ParamByName("txt").SetString(r.Name);
    q.ParamByName("state").SetString(Flag(r.Active));
    q.ParamByName("type").SetInteger(r.Type);
    q.ExecSQL();
  }
}

void WriteUsers(Database& db, const std::vector<demo::User>& rows) {
  Query q(db);
  q.SetSQL(
      "insert into resolutors_nom (res_id, res_txt, res_state, res_group, res_chef, res_subd, "
      "res_post, res_email, res_gsm, res_room, res_tel) values (:id, :txt, :state, :grp, :chef, "
      ":subd, :post, :email, :gsm, :room, :tel)");
  for (const demo::User& r : rows) {
    q.ParamByName("id").SetInteger(r.Id);
    q.ParamByName("txt").SetString(r.Name);
    q.ParamByName("state").SetString(Flag(r.Active));
    q.ParamByName("grp").SetInteger(r.Group);
    q.ParamByName("chef").SetString(Flag(r.Chief));
    q.ParamByName("subd").SetInteger(r.SubDivision);
    // A detail the generator left out, such as a missing phone or room, is passed as an empty
    // string.
    q.ParamByName("post").SetString(r.Post);
    q.ParamByName("email").SetString(r.Email);
    q.ParamByName("gsm").SetString(r.Gsm);
    q.ParamByName("room").SetString(r.Room);
    q.ParamByName("tel").SetString(r.Tel);
    q.ExecSQL();
  }
}

// IG_ID is the node's place in pre-order, as the editor writes it.
void WriteHierarchy(Database& db, const std::vector<demo::Node>& rows) {
  Query q(db);
  q.SetSQL(
      "insert into igroup (ig_id, ig_key, ig_resid, ig_destid, ig_type, ig_coment, ig_depth) "
      "values (:id, :key, :resid, :destid, :type, :coment, :depth)");
  // Ids count from 1 in vector order, so the root gets 1 and the rows must not be reordered before
  // this point.
  int id = 0;
  for (const demo::Node& r : rows) {
    q.ParamByName("id").SetInteger(++id);
    q.ParamByName("key").SetString(r.Key);
    // Rows that stand for no user pass 0 here; the root and the working groups pass 0 as the
    // department too.
    q.ParamByName("resid").SetInteger(r.ResId);
    q.ParamByName("destid").SetInteger(r.DestId);
    q.ParamByName("type").SetString(std::string(1, r.Type));
    q.ParamByName("coment").SetString(r.Caption);
    q.ParamByName("depth").SetInteger(r.Depth);
    q.ExecSQL();
  }
}

}  // namespace

void FillDemo(Database& db, const DemoOptions& options) {
  RequireEmpty(db);
  // Building comes before the transaction, so a refused user count or a generator error is raised
  // before any row is written. String 2 becomes the root's caption.
  demo::Organisation org = demo::BuildOrganisation(options, SystemString(db, 2));
  WithTransaction(db, [&](Firebird::ITransaction*) {
    WriteSubDivisions(db, org.SubDivisions);
    WriteDepartments(db, org.Departments);
    WriteUsers(db, org.Users);
    WriteHierarchy(db, org.Nodes);
  });
}

}  // namespace orgtree
