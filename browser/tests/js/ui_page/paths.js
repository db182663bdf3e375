// Where the page's sources lie, for the tests.
const path = require('node:path');

const root = path.resolve(__dirname, '../../../assets/ui_page');
module.exports = {
  root,
  core: (name) => path.join(root, 'js/core', name),
};
