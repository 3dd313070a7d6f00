// The GUI programs' application-level error handler: what an event handler or timer raises and does not
// handle itself ends here (through the form layer's Application::OnException) and the program goes on.
#pragma once

#include <exception>
#include <string>

// A project table or file that cannot be read or written shows the file error (5302, or its cause: 5311
// read-only, 5312 no space), a project's tables that another program is changing say so (7383), a table
// error that names its cause is shown by name (ShowTableRefusal: the transaction log, the table the system
// refuses, the table with a password); any other error shows the internal program error (5318) and writes
// a line with its text to standard error.
void HandleApplicationException(std::exception_ptr error);

// The message that names why a project table or file could not be written, asked after the write
// failed: the open project's folder is read-only (5311), its disk is full (5312), or else (and without an
// open project) the file error (5302).
unsigned FileErrorMessage();

// Names a file that could not be written and why (`error`, the errno of the write): the folder is read-only
// or this user may not write there, the disk is full, or the system's own words (5607).
void ShowFileNotWritten(const std::string& file, int error);

// Makes HandleApplicationException the application's handler.
void InstallApplicationExceptionHandler();
