/*
 * Describes each program run as plain data, then turns it into a case in which two sets of program
 * files get the same start and the same keys. A caller takes the runs from first_screens or
 * serie900_tours, reads their program files, and passes these with a second set to
 * side_by_side_case, which adds the data files itself. Once the case has run, reached looks for
 * the run's expected texts in its record. The folder name G900 ties the SERIE900 runs to the
 * databases built here in memory; other runs start without data.
 */
#include "tests/dos_side_by_side_cases.h"

#include "tests/support/file_contents.h"

namespace {

// SERIE900 starts on its settings when it finds no G910.MEM: Esc leaves
// them, a new six-letter password is typed and confirmed, then typed again
// to enter its main menu (CADASTRO MOVIMENTO EXPORTAR IMPORTAR RELAT.
// CONS. FIM, each chosen by its first letter or by the arrows; a submenu's
// last option, Retorna, is its R).
const std::vector<std::string> serie900_start = {
    "ESC       # leave the settings", "\"ABCDEF\" # a new password",
    "\"ABCDEF\" # confirmed", "\"ABCDEF\" # typed to enter"};

// The program has to stay first: side_by_side_case makes the DOS command from the front entry.
const std::vector<std::string> serie900_files = {"SERIE900.EXE", "G91CADA.OVL",
                                                 "G91EXPO.OVL",  "G91IMPO.OVL",
                                                 "G91MOVI.OVL",  "G91RELA.OVL"};

// Puts the four start steps before the given ones, so a tour's own steps begin at the main menu.
std::vector<std::string> serie900_script(std::vector<std::string> steps) {
  std::vector<std::string> script = serie900_start;
  script.insert(script.end(), steps.begin(), steps.end());
  return script;
}

// Leaves visible and visible_file empty; a run whose program is to be altered must have them set
// afterwards, as first_screens does.
CorpusRun serie900_run(std::string name, std::vector<std::string> steps,
                       std::vector<std::string> reaches) {
  CorpusRun run;
  run.name = std::move(name);
  run.folder = "G900";
  run.files = serie900_files;
  // Fewer file handles stop it with DOS error 4.
  run.setup = {"SET CLIPPER=F50"};
  run.script = serie900_script(std::move(steps));
  run.reaches = std::move(reaches);
  return run;
}

struct DbfField {
  const char *name;
  char type;
  uint8_t length;
};

// A dBASE III file of no records: the header, the fields, the end of the
// header and of the file, dated 15 June 1994.
std::vector<uint8_t> empty_dbf(const std::vector<DbfField> &fields) {
  // For CADAPROD.DBF, with three fields of 10 bytes, the header is 32 + 96 + 1 = 129 bytes and a
  // record 1 + 30 = 31.
  const size_t header_bytes = 32 + 32 * fields.size() + 1;
  size_t record_bytes = 1; // the deletion flag
  for (const DbfField &field : fields)
    record_bytes += field.length;
  std::vector<uint8_t> dbf(32, 0);
  // The year is stored as an offset from 1900. Bytes 4 to 7, the record count, keep their zeros,
  // which is what makes the file empty.
  dbf[0] = 3;
  dbf[1] = 94;
  dbf[2] = 6;
  dbf[3] = 15;
  // Both sizes are 16-bit with the low byte first, written byte by byte so that the host's own
  // byte order does not matter.
  dbf[8] = static_cast<uint8_t>(header_bytes);
  dbf[9] = static_cast<uint8_t>(header_bytes >> 8);
  dbf[10] = static_cast<uint8_t>(record_bytes);
  dbf[11] = static_cast<uint8_t>(record_bytes >> 8);
  for (const DbfField &field : fields) {
    std::vector<uint8_t> descriptor(32, 0);
    // The name has 11 bytes in the descriptor and must end in a zero, so at most 10 letters are
    // copied; a longer name is cut.
    for (size_t i = 0; field.name[i] != 0 && i < 10; ++i)
      descriptor[i] = static_cast<uint8_t>(field.name[i]);
    descriptor[11] = static_cast<uint8_t>(field.type);
    descriptor[16] = field.length;
    dbf.insert(dbf.end(), descriptor.begin(), descriptor.end());
  }
  // This byte is the 1 added in header_bytes, so the header ends exactly here; the end-of-file
  // mark after it is not counted.
  dbf.push_back(0x0D);
  dbf.push_back(0x1A);
  return dbf;
}

// SERIE900's files, each with the fields its index expressions name (a
// file whose indexes name none gets one of its own, since a file needs a
// field); the program builds its indexes on them at start.
DosFiles serie900_data() {
  const DbfField filler{"DUMMY", 'C', 10};
  return {
      {"CADAPROD.DBF", empty_dbf({{"CODIGO12", 'C', 10},
                                  {"CODIGO4", 'C', 10},
                                  {"DESCRICAO", 'C', 10}})},
      {"G91FORN.DBF", empty_dbf({{"CODC", 'C', 10}})},
      {"G91OPER.DBF", empty_dbf({filler})},
      {"G91MOVI.DBF", empty_dbf({{"CODIGO12", 'C', 10}, {"DATA_N", 'D', 8}})},
      {"G91DEPT.DBF", empty_dbf({filler})},
      {"G91PROD.DBF", empty_dbf({{"CODIGO12", 'C', 10}})},
      {"G91GRUP.DBF", empty_dbf({{"CODGRUPO", 'C', 10}})},
  };
}

} // namespace

// SERIE900 must remain the last run: the test of the packed copies drops the back entry, because
// the tours cover it.
std::vector<CorpusRun> first_screens() {
  // The plain programs stop on a data file they do not find and ask
  // "Retry? (Y/N)": Y tries again, N ends them. CVTEABE draws on the CGA
  // graphics screen, and ends at a key.
  const std::vector<std::string> retry_then_end = {"\"Y\"", "\"N\""};
  // The values are matched to CorpusRun's members by position, so a member added or moved there
  // shifts them. The last two must agree: the altered copy flips the case of the text's first
  // letter inside that file, so the text has to begin with a letter and be spelled as the program
  // spells it, "Orgarnizando" included.
  std::vector<CorpusRun> runs = {
      {"SCCV",
       "",
       {"SCCV.EXE"},
       {},
       retry_then_end,
       {"open error CVALMOX.DBF", "EXIT 0"},
       "open error",
       "SCCV.EXE"},
      {"CVTEABE",
       "",
       {"CVTEABE.EXE"},
       {},
       {"ENTER"},
       {"MODES 06", "EXIT 0"},
       "Adaptadores",
       "CVTEABE.EXE"},
      {"TM",
       "",
       {"TM.EXE"},
       {},
       retry_then_end,
       {"Orgarnizando arquivo de clientes", "open error TMBCLI.DBF"},
       "Orgarnizando",
       "TM.EXE"},
      {"ESTO",
       "",
       {"ESTO.EXE"},
       {},
       retry_then_end,
       {"Indexando arquivo de Materiais", "open error MATERIAL.DBF"},
       "Indexando arquivo de Materiais",
       "ESTO.EXE"},
  };
  // The text to alter is in an overlay rather than in SERIE900.EXE, so this run also shows that a
  // change in an overlay is noticed.
  CorpusRun serie900 = serie900_run(
      "SERIE900", {"\"C\"      # CADASTRO: its submenu, from G91CADA.OVL"},
      {"M E N U   | PRINCIPAL", "Cadastro de Produtos", "3D G91CADA.OVL"});
  serie900.visible = "Cadastro de Produtos";
  serie900.visible_file = "G91CADA.OVL";
  runs.push_back(serie900);
  return runs;
}

// The run-time errors are expected endings and depend on the fields in serie900_data: no file
// there has a field UNIDADE, the name the first tour stops on. Adding fields can therefore change
// where a tour ends. The longest tour has 37 steps, 41 with the start, and the script reader
// refuses a 61st.
std::vector<CorpusRun> serie900_tours() {
  // The arrows are counted from a submenu's first option each time it is entered: in MOVIMENTO,
  // ENTRADA needs none, CORR.ENTR one, SAIDA two and CORR.SAIDA three. A tour that stops on an
  // error asks for "EXIT" at most, while the one with a normal end asks for "EXIT 0".
  return {
      serie900_run("SERIE900 through its five overlays",
                   {"\"M\"        # MOVIMENTO (G91MOVI.OVL)",
                    "ENTER      # ENTRADA's form",
                    "ESC",
                    "ESC        # its submenu",
                    "RIGHT ENTER # CORR.ENTR's form",
                    "ESC ESC",
                    "RIGHT RIGHT ENTER # SAIDA's form",
                    "ESC ESC",
                    "RIGHT RIGHT RIGHT ENTER # CORR.SAIDA's form",
                    "ESC",
                    "\"R\"        # back",
                    "\"E\"        # EXPORTAR (G91EXPO.OVL)",
                    "\"N\"        # a warning",
                    "\"N\"        # back",
                    "\"I\"        # IMPORTAR (G91IMPO.OVL)",
                    "ENTER",
                    "ENTER",
                    "ESC        # back",
                    "\"R\"        # RELAT. (G91RELA.OVL)",
                    "ENTER      # the product report's form",
                    "ESC        # the printer's prompt",
                    "ESC        # its submenu",
                    "\"R\"        # back",
                    "\"C\"        # CADASTRO (G91CADA.OVL)",
                    "ENTER      # PRODUTO: a run-time error"},
                   {"MOVIMENTO  |  CORRECAO", "MOVIMENTO  |   SAIDA",
                    "Tomar muito cuidado", "Receber dados da(s) Caixa(s)",
                    "Ajuste a Impressora",
                    "Proc G91PROD line 85, undefined identifier UNIDADE",
                    "3D G91MOVI.OVL", "3D G91EXPO.OVL", "3D G91IMPO.OVL",
                    "3D G91RELA.OVL", "3D G91CADA.OVL", "EXIT"}),
      serie900_run("SERIE900 through its registers and reports to a normal end",
                   {"RIGHT RIGHT RIGHT RIGHT RIGHT # CONS.",
                    "ENTER      # its form",
                    "ESC        # back",
                    "\"C\"        # CADASTRO's submenu",
                    "RIGHT RIGHT # FORNECEDOR",
                    "ENTER",
                    "ESC",
                    "RIGHT RIGHT RIGHT # VARIAVEIS",
                    "ENTER",
                    "ESC",
                    "\"N\"",
                    "RIGHT RIGHT RIGHT RIGHT RIGHT # GRUPO",
                    "ENTER",
                    "ESC",
                    "LEFT LEFT  # INDEXA",
                    "ENTER",
                    "ESC",
                    "\"R\"        # back",
                    "\"R\"        # RELAT.'s submenu",
                    "RIGHT ENTER # each report's form in turn",
                    "ESC ESC",
                    "RIGHT RIGHT ENTER",
                    "ESC",
                    "RIGHT RIGHT RIGHT ENTER",
                    "ESC",
                    "RIGHT RIGHT RIGHT RIGHT ENTER",
                    "ESC",
                    "RIGHT RIGHT RIGHT RIGHT RIGHT ENTER",
                    "ESC",
                    "LEFT LEFT LEFT ENTER",
                    "ESC",
                    "LEFT LEFT ENTER # VENDA's submenu",
                    "\"R\"        # RELAT.'s again",
                    "\"R\"        # back",
                    "ESC        # leave?",
                    "\"S\"        # yes",
                    "ENTER"},
                   {"Consulta de produtos", "Cod.Fornec", "Cadastro de grupos",
                    "Gerar os arquivos de indice", "RELATORIO  | FORN/CLIEN",
                    "RELATORIO  |  GONDOLA", "RELATORIO  | OPERADORES",
                    "RELATORIO  |DEPARTAMENTO", "RELATORIO  |   GRUPOS",
                    "RELATORIO  | MOVIMENTO",
                    "Relatorio de venda de Produtos diario", "Confirme (S/N) ?",
                    "EXIT 0"}),
      serie900_run("SERIE900 into its operators' register",
                   {"\"C\"", "RIGHT      # OPERADOR", "ENTER"},
                   {"Proc G91OPER line 566, type mismatch"}),
      serie900_run("SERIE900 into its departments' register",
                   {"\"C\"", "RIGHT RIGHT RIGHT RIGHT # DEPTO", "ENTER"},
                   {"Proc G91DEPT line 675, type mismatch"}),
  };
}

DosFiles program_files(const std::filesystem::path &corpus,
                       const CorpusRun &run) {
  DosFiles files;
  // An empty folder leaves the path in the corpus folder itself. The bare file name is the key,
  // and the altered and packed copies replace entries under it.
  for (const std::string &name : run.files)
    files[name] = file_bytes(corpus / run.folder / name);
  return files;
}

// Chosen by folder, not by name, since each tour has a name of its own. The others must get no
// data: SCCV, TM and ESTO are expected to report an open error.
DosFiles data_files(const CorpusRun &run) {
  return run.folder == "G900" ? serie900_data() : DosFiles{};
}

// Data, setup and script are common to both sides, so the program files are the one input that can
// make their screens differ.
SideBySideCase side_by_side_case(const CorpusRun &run, const DosFiles &original,
                                 const DosFiles &other, const char *what) {
  SideBySideCase c;
  c.name = run.name + ", " + what;
  c.common = data_files(run);
  c.original = original;
  c.other = other;
  // Cuts the name at its first dot, SERIE900.EXE giving SERIE900; a name with no dot is kept
  // whole. The run must list at least one file, as front() on an empty list is undefined.
  c.command = run.files.front().substr(0, run.files.front().find('.'));
  c.setup = run.setup;
  c.script = run.script;
  return c;
}

// The end and the file log are searched for the text as a substring, case included, so "EXIT" also
// accepts "EXIT 0". An empty text would match any run and prove nothing.
bool reached(const RunRecord &record, const std::string &text) {
  return run_shows(record, text) ||
         record.end.find(text) != std::string::npos ||
         record.files.find(text) != std::string::npos;
}
