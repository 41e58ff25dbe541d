// Where an error came from. A record's operations run as C++, so a traceback would
// show the caller's line and then, at most, the runtime's: nothing that names the
// record, the operation or the field. As an error passes out of a record's read,
// write or check, an entry is added for it, as a compiled Python module's traceback
// has one:
//
//   File "zarn_frame_protocol/generated/zarn_frame", line 3, in ZarnFrame._write__seq
//     self.control
//
// The file is the module's dotted name as a path; each field that an error has
// passed through gets a line of its own in a listing kept by the module, and the
// listing is entered in linecache under that name, so that the traceback module
// (and what prints through it) shows the line. The exception itself is left exactly
// as it is; only its traceback grows. Nothing here runs while no error passes.
//
// Called by function.cpp (add_trace) as an error leaves a record's read, write or
// check; state.cpp frees the listings with the module.
#include "state.hpp"
#include "namespaces.hpp"
#include "trace.hpp"

#include <exception>
#include <string>
#include <vector>

namespace zarn {

// The module's listing, which State holds as trace_lines.
struct TraceLines {
    std::vector<std::string> lines;
    // Whether importing linecache failed (a RecursionError passing out of many
    // levels near the recursion limit, where an import has no frames left to run):
    // it is not tried again at every entry, only taken once someone has imported it.
    bool import_failed = false;
};

namespace {

TraceLines& lines_of(State* st) {
    if (!st->trace_lines) st->trace_lines = new TraceLines();
    return *st->trace_lines;
}

// The line of `text` in the module's listing, added when new (1-based).
int line_of(State* st, const std::string& text) {
    std::vector<std::string>& lines = lines_of(st).lines;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text) return static_cast<int>(i) + 1;
    lines.push_back(text);
    return static_cast<int>(lines.size());
}

// The module's dotted name as a path ("zarn_frame_protocol/generated/zarn_frame").
std::string file_of(Call& c) {
    std::string name;
    PyObject* v = nullptr;
    if (globals_quiet(c)) {
        v = PyDict_GetItemWithError(c.globals, c.n().__name__);
    } else if (c.globals && PyDict_CheckExact(c.globals)) {
        // A lookup could run a key's __eq__, which no Python code runs here: the
        // entry is found among the str keys alone.
        Py_ssize_t pos = 0;
        PyObject *k, *item;
        while (!v && PyDict_Next(c.globals, &pos, &k, &item))
            if (PyUnicode_CheckExact(k) && PyUnicode_Compare(k, c.n().__name__) == 0) v = item;
    }
    if (v && PyUnicode_CheckExact(v)) {
        if (const char* s = PyUnicode_AsUTF8(v)) name = s;
    }
    PyErr_Clear();
    if (name.empty()) name = "zarn_frame_protocol";
    for (char& ch : name)
        if (ch == '.') ch = '/';
    return name;
}

// linecache.cache[file] = the module's listing, made anew at every entry: an entry that
// a caller replaced or cleared shows the listing again.
void enter_listing(State* st, const std::string& file) {
    Ref name = Ref::steal(PyUnicode_InternFromString("linecache"));
    if (!name) return;
    Ref linecache = Ref::steal(PyImport_GetModule(name.get()));
    if (!linecache) {
        if (PyErr_Occurred() || lines_of(st).import_failed) return;
        linecache = Ref::steal(PyImport_Import(name.get()));
        if (!linecache) {
            lines_of(st).import_failed = true;
            return;
        }
    }
    Ref cache = Ref::steal(PyObject_GetAttrString(linecache.get(), "cache"));
    if (!cache || !PyDict_Check(cache.get())) return;
    const std::vector<std::string>& lines = lines_of(st).lines;
    Ref key = Ref::steal(PyUnicode_FromStringAndSize(file.data(), static_cast<Py_ssize_t>(file.size())));
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(lines.size())));
    if (!key || !list) return;
    size_t size = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string text = lines[i] + "\n";
        size += text.size();
        PyObject* s = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
        if (!s) return;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), s);
    }
    // A modification time of None marks an entry that no file backs: checkcache()
    // keeps it.
    Ref entry = Ref::steal(Py_BuildValue("(nOOO)", static_cast<Py_ssize_t>(size), Py_None, list.get(), key.get()));
    if (entry) PyDict_SetItem(cache.get(), key.get(), entry.get());
}

}  // namespace

namespace {

// `function` is a C string, or a Python string when `function_obj` is given.
void add_entry(Call& c, const char* function, PyObject* function_obj, const char* field) {
    if (!PyErr_Occurred()) return;
    std::string file, text, fn;
    int line = 0;
    keeping_error([&] {
        try {
            if (function_obj) {
                const char* s = PyUnicode_Check(function_obj) ? PyUnicode_AsUTF8(function_obj) : nullptr;
                fn = s ? s : "<record operation>";
            } else {
                fn = function;
            }
            file = file_of(c);
            text = field ? std::string("self.") + field : fn;
            line = line_of(c.st, text);
            enter_listing(c.st, file);
        } catch (const std::exception&) {
            // Out of memory for the strings or the listing (bad_alloc, length_error):
            // the error goes on without its entry. A Python error of these steps is
            // dropped by keeping_error.
        }
    });
    if (!file.empty()) cpython::traceback_add(fn.c_str(), file.c_str(), line);
}

}  // namespace

void add_trace(Call& c, const char* function, const char* field) { add_entry(c, function, nullptr, field); }
void add_trace(Call& c, PyObject* function, const char* field) { add_entry(c, nullptr, function, field); }

void add_trace(Call& c, const Record& r, const char* op) {
    const std::string function = std::string(r.qualname) + "." + op;
    add_trace(c, function.c_str(), c.field);
    c.field = nullptr;
}

void trace_lines_free(State* st) {
    delete st->trace_lines;
    st->trace_lines = nullptr;
}

}  // namespace zarn
