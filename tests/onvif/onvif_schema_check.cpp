/*
 * Validates SOAP requests against the ONVIF schemas with libxml2. The first call to load or check
 * takes the schema out of each listed WSDL, compiles it and stores it by target namespace. After
 * that, check finds the first element in an envelope's Body and validates it with the schema of
 * its namespace; an empty result means valid, and other text says what is wrong. Loading happens
 * once per process, so a failure is kept and returned by later checks. It also replaces libxml2's
 * process-wide entity loader, which stays installed.
 */
#include "onvif_schema_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace onvif_schema {
namespace {

const char XSD_NAMESPACE[] = "http://www.w3.org/2001/XMLSchema";
const char WSDL_NAMESPACE[] = "http://schemas.xmlsoap.org/wsdl/";

// The WSDLs whose schemas declare the request elements, by their target namespace.
const char *const WSDLS[] = {
    "ver10/device/wsdl/devicemgmt.wsdl",
    "ver10/media/wsdl/media.wsdl",
    "ver20/ptz/wsdl/ptz.wsdl",
    "ver20/imaging/wsdl/imaging.wsdl",
};

// What the ONVIF schema imports by web address, and the stand-in for each.
const struct {
    const char *url;
    const char *file;
} STAND_INS[] = {
    {"https://www.w3.org/2005/05/xmlmime", "xmlmime.xsd"},
    {"https://www.w3.org/2003/05/soap-envelope", "soap-envelope.xsd"},
    {"http://docs.oasis-open.org/wsn/b-2.xsd", "wsn-b-2.xsd"},
    {"https://www.w3.org/2004/08/xop/include", "xop-include.xsd"},
};

// Set in loadAll before localLoader is installed, because localLoader passes on to it. Saved the
// other way round, localLoader would call itself without end.
xmlExternalEntityLoader defaultLoader = nullptr;

// libxml2 may report one error in several calls, so the pieces are appended to the string behind
// sink. A piece longer than 1023 characters is cut.
void collect(void *sink, const char *format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    *static_cast<std::string *>(sink) += line;
}

// The given node itself may be the result, so callers pass children for the first element and next
// to move on. Text and comments between elements are skipped.
xmlNodePtr firstElement(xmlNodePtr node)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE)
            return node;
    }
    return nullptr;
}

// A null ns accepts an element of any namespace; check uses that for Body, so it does not depend
// on the SOAP version. With ns given, an element without a namespace does not match.
xmlNodePtr childNamed(xmlNodePtr parent, const char *name, const char *ns)
{
    for (xmlNodePtr child = firstElement(parent->children); child; child = firstElement(child->next)) {
        if (!xmlStrcmp(child->name, BAD_CAST name) && (!ns || (child->ns && !xmlStrcmp(child->ns->href, BAD_CAST ns))))
            return child;
    }
    return nullptr;
}

// The ONVIF extension points are often "any element" right after optional
// elements of the schema's own namespace, which libxml2 refuses as a content
// model that is not deterministic. The check reads each such wildcard as "any
// element of another namespace", which is deterministic and no looser; a
// wildcard on its own (a pure extension element) stays as it is. The files
// stay as ONVIF publishes them: this is done on the parsed tree.
void relaxWildcards(xmlNodePtr node)
{
    for (xmlNodePtr child = firstElement(node->children); child; child = firstElement(child->next)) {
        if (!xmlStrcmp(child->name, BAD_CAST "any") && !xmlStrcmp(node->name, BAD_CAST "sequence")) {
            bool afterElement = false;
            // Whitespace is a sibling node too, so the nodes before the wildcard are searched for
            // a real element instead of testing only the nearest one.
            for (xmlNodePtr before = child->prev; before; before = before->prev)
                afterElement = afterElement || before->type == XML_ELEMENT_NODE;
            if (afterElement)
                xmlSetProp(child, BAD_CAST "namespace", BAD_CAST "##other");
        }
        relaxWildcards(child);
    }
}

// Parses the schema file, relaxes its wildcards and writes the tree out again as the text libxml2
// will read. A file that cannot be read or parsed gives null, which the caller sees as a failed
// load.
xmlParserInputPtr relaxedInput(const char *path, xmlParserCtxtPtr context)
{
    // Read here, not through the loader again.
    std::ifstream file(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    xmlDocPtr doc = file ? xmlReadMemory(content.data(), int(content.size()), path, nullptr, XML_PARSE_NONET) : nullptr;
    if (!doc)
        return nullptr;
    relaxWildcards(xmlDocGetRootElement(doc));
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    xmlFreeDoc(doc);
    xmlParserInputBufferPtr buffer =
        text ? xmlParserInputBufferCreateMem(reinterpret_cast<const char *>(text), size, XML_CHAR_ENCODING_NONE)
             : nullptr;
    // The input buffer holds its own copy of the bytes, so the dumped text can be freed here
    // whether or not the buffer was made.
    xmlFree(text);
    xmlParserInputPtr input = buffer ? xmlNewIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        return nullptr;
    }
    input->filename = reinterpret_cast<char *>(xmlStrdup(BAD_CAST path)); // includes resolve from here
    return input;
}

bool endsWith(const char *text, const char *end)
{
    size_t length = strlen(text), endLength = strlen(end);
    // The length test has to come first, or a text shorter than the ending would give a pointer
    // before its start.
    return length >= endLength && !strcmp(text + length - endLength, end);
}

xmlParserInputPtr localLoader(const char *url, const char *id, xmlParserCtxtPtr context)
{
    if (!url)
        return defaultLoader(url, id, context);
    if (!strncmp(url, "http://", 7) || !strncmp(url, "https://", 8)) {
        for (const auto &standIn : STAND_INS) {
            if (!strcmp(url, standIn.url)) {
                std::string path = std::string(KBD_ONVIF_SCHEMA_STAND_INS) + "/" + standIn.file;
                return defaultLoader(path.c_str(), id, context);
            }
        }
        return nullptr; // never the network
    }
    if (endsWith(url, "/onvif.xsd") || endsWith(url, "/common.xsd"))
        return relaxedInput(url, context);
    return defaultLoader(url, id, context);
}

// The schema inside a WSDL's types as a document of its own, at the WSDL's
// address so that its relative import of the ONVIF schema resolves.
xmlDocPtr embeddedSchema(const std::string &path, std::string *error)
{
    xmlDocPtr wsdl = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    xmlNodePtr root = wsdl ? xmlDocGetRootElement(wsdl) : nullptr;
    xmlNodePtr types = root ? childNamed(root, "types", WSDL_NAMESPACE) : nullptr;
    xmlNodePtr schema = types ? childNamed(types, "schema", XSD_NAMESPACE) : nullptr;
    // Each step above passes a null on, so this one test covers an unreadable file, a missing
    // types element and a missing schema.
    if (!schema) {
        *error = "no schema in " + path;
        xmlFreeDoc(wsdl);
        return nullptr;
    }
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    // A deep copy made for the new document, so it stays valid after the WSDL is freed below.
    xmlNodePtr copy = xmlDocCopyNode(schema, doc, 1);
    xmlDocSetRootElement(doc, copy);
    // Prefixes that type names use and only the WSDL's root declares.
    for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next) {
        if (!xmlSearchNs(doc, copy, ns->prefix))
            xmlNewNs(copy, ns->href, ns->prefix);
    }
    // This schema is handed over as a tree and does not pass through localLoader, so it has to be
    // relaxed here.
    relaxWildcards(copy);
    doc->URL = xmlStrdup(BAD_CAST path.c_str());
    xmlFreeDoc(wsdl);
    return doc;
}

// Owns the compiled schemas and frees them when the process ends. After loading, the map is only
// read.
struct Schemas {
    ~Schemas()
    {
        for (auto &entry : byNamespace)
            xmlSchemaFree(entry.second);
    }
    std::once_flag once;
    std::string error;
    std::map<std::string, xmlSchemaPtr> byNamespace;
};

Schemas &schemas()
{
    static Schemas instance;
    return instance;
}

// Stops at the first WSDL that fails and leaves its reason in error, which load treats as failure
// of the whole set.
void loadAll(Schemas &loaded)
{
    xmlInitParser();
    defaultLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(localLoader);
    for (const char *wsdl : WSDLS) {
        std::string path = std::string(KBD_ONVIF_SCHEMA_DIR) + "/" + wsdl;
        xmlDocPtr doc = embeddedSchema(path, &loaded.error);
        if (!doc)
            return;
        std::string targetNamespace;
        xmlChar *target = xmlGetProp(xmlDocGetRootElement(doc), BAD_CAST "targetNamespace");
        if (target)
            targetNamespace = reinterpret_cast<const char *>(target);
        xmlFree(target);
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewDocParserCtxt(doc);
        std::string messages;
        // Errors and warnings are gathered in one text, which is used only if no schema results;
        // warnings alone do not fail the load.
        xmlSchemaSetParserErrors(parser, collect, collect, &messages);
        xmlSchemaPtr schema = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
        xmlFreeDoc(doc);
        if (!schema) {
            loaded.error = "schema of " + path + " not loaded: " + messages;
            return;
        }
        loaded.byNamespace[targetNamespace] = schema;
    }
}

} // namespace

bool load(std::string *error)
{
    Schemas &loaded = schemas();
    // Threads that arrive during the first load wait for it to finish, so none of them sees a
    // half-filled map.
    std::call_once(loaded.once, loadAll, std::ref(loaded));
    if (error)
        *error = loaded.error;
    return loaded.error.empty();
}

std::string check(const std::string &envelope)
{
    std::string error;
    if (!load(&error))
        return error;
    xmlDocPtr doc = xmlReadMemory(envelope.data(), int(envelope.size()), "request.xml", nullptr, XML_PARSE_NONET);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    xmlNodePtr body = root ? childNamed(root, "Body", nullptr) : nullptr;
    xmlNodePtr request = body ? firstElement(body->children) : nullptr;
    std::string result;
    // Text that is not well-formed XML ends here too, since doc is then null and so is everything
    // taken from it.
    if (!request) {
        result = "no request element in the Body";
    } else {
        std::string ns = request->ns ? reinterpret_cast<const char *>(request->ns->href) : "";
        auto found = schemas().byNamespace.find(ns);
        if (found == schemas().byNamespace.end()) {
            result = "no schema for namespace \"" + ns + "\"";
        } else {
            xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(found->second);
            xmlSchemaSetValidErrors(validator, collect, collect, &result);
            // The result must not stay empty on failure, because callers read empty as valid.
            // "invalid" covers a failure for which libxml2 gave no message.
            if (xmlSchemaValidateOneElement(validator, request) != 0 && result.empty())
                result = "invalid";
            xmlSchemaFreeValidCtxt(validator);
        }
    }
    xmlFreeDoc(doc);
    return result;
}

} // namespace onvif_schema
