// Dumps an .xls workbook as SheetJS reads it:
// [{"name", "rows", "fills"}] where rows hold strings, numbers and null (blank),
// and fills holds the fill colour (RGB hex) of each cell of row 0.
const XLSX = require('xlsx');
const wb = XLSX.readFile(process.argv[2], {cellStyles: true, sheetStubs: true});
const out = wb.SheetNames.map((name) => {
  const ws = wb.Sheets[name];
  const rows = [];
  const fills = [];
  if (ws['!ref']) {
    const range = XLSX.utils.decode_range(ws['!ref']);
    for (let r = 0; r <= range.e.r; ++r) {
      const row = [];
      for (let c = 0; c <= range.e.c; ++c) {
        const cell = ws[XLSX.utils.encode_cell({r, c})];
        if (!cell) { row.push(undefined); continue; }
        row.push(cell.t === 's' || cell.t === 'n' ? cell.v : null);
        if (r === 0) fills[c] = cell.s && cell.s.fgColor ? cell.s.fgColor.rgb : null;
      }
      while (row.length && row[row.length - 1] === undefined) row.pop();
      rows.push(row.map((v) => (v === undefined ? null : v)));
    }
  }
  return {name, rows, fills};
});
process.stdout.write(JSON.stringify(out));
