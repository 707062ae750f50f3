// Where zuk3 finds its issue, the folder it makes its DOS current directory.
#pragma once

namespace zuk3 {

// Makes the first of these folders that holds the issue data file zuk3.dat (a regular file, its
// name matched regardless of letter case, the very entry the DOS file service opens) the current
// directory: the current folder; the folder of the running executable; the installed issue
// folder, found from the executable's folder (ZUK3_DATA_FROM_BIN) and then where the build
// installs it (ZUK3_DATA_DIR). When none holds it the current directory stays, and the magazine
// gives its own message for the missing data file. Called by main before a front end starts.
void EnterIssueFolder();

}  // namespace zuk3
