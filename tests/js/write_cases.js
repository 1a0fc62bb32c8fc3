// Writes Excel 97 (BIFF8) workbooks with SheetJS into the folder argv[2], each
// with a .json beside it: the rows a reader must see, in the fixtures' form.
const fs = require('fs');
const path = require('path');
const XLSX = require('xlsx');
const folder = process.argv[2];

function save(wb, name, sheets) {
  XLSX.writeFile(wb, path.join(folder, name + '.xls'), {bookType: 'biff8', bookSST: true});
  fs.writeFileSync(path.join(folder, name + '.json'), JSON.stringify({file: name + '.xls', sheets}));
}

function sheetOf(cells) {
  const ws = {};
  let maxR = 0, maxC = 0;
  for (const [r, c, cell] of cells) {
    ws[XLSX.utils.encode_cell({r, c})] = cell;
    maxR = Math.max(maxR, r);
    maxC = Math.max(maxC, c);
  }
  ws['!ref'] = XLSX.utils.encode_range({s: {r: 0, c: 0}, e: {r: maxR, c: maxC}});
  return ws;
}

// Texts, numbers, a blank cell, missing cells, and more shared strings than one
// record holds (SheetJS moves on to a CONTINUE record between strings; it cannot
// split one string, and stores texts as UTF-16, so each stays below 4112 characters).
let longText = '';
for (let i = 0; i < 500; ++i) longText += 'n' + String(i).padStart(5, '0') + ' ';
const s = (v) => ({t: 's', v});
const n = (v) => ({t: 'n', v});
const cells = [
  [0, 0, s('#')], [0, 1, s('Name')], [0, 2, s('Number')],
  [1, 0, n(1)], [1, 1, s('Reception')], [1, 2, s('100')],
  [2, 0, s('2')], [2, 1, n(2.5)], [2, 2, {t: 'z'}],
  [3, 0, s('3')], [3, 1, s('One cell short')],
  [5, 0, s('4')], [5, 1, s('Caf\u00e9 \u260e')], [5, 2, s(longText)],
  [6, 0, s('2')], [6, 1, s('Last wins')], [6, 2, s('200')],
  [7, 0, n(0)], [7, 1, s('Zero')], [7, 2, n(-7)],
];
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, sheetOf(cells), 'Speed dials');
const expected = [
  ['#', 'Name', 'Number'],
  ['1', 'Reception', '100'],
  ['2', '2.5', ''],
  ['3', 'One cell short'],
  [],
  ['4', 'Caf\u00e9 \u260e', longText],
  ['2', 'Last wins', '200'],
  ['0', 'Zero', '-7'],
];
const strings = [];
const stringRows = [];
for (let i = 0; i < 2000; ++i) {
  const text = 'String ' + String(i).padStart(5, '0') + (i % 3 ? ' \u00e9t\u00e9' : ' \u260e');
  strings.push([i, 0, s(text)]);
  stringRows.push([text]);
}
XLSX.utils.book_append_sheet(wb, sheetOf(strings), 'Strings');
save(wb, 'sheetjs_cases', [{name: 'Speed dials', rows: expected}, {name: 'Strings', rows: stringRows}]);

// 1352 sheets.
const many = XLSX.utils.book_new();
const manySheets = [];
for (let i = 0; i < 1352; ++i) {
  const name = String(1000 + i);
  XLSX.utils.book_append_sheet(many, sheetOf([[0, 0, s('Btn')], [1, 0, n(i + 1)], [1, 1, s('DSS')]]), name);
  manySheets.push({name, rows: [['Btn'], [String(i + 1), 'DSS']]});
}
save(many, 'sheetjs_1352_sheets', manySheets);
