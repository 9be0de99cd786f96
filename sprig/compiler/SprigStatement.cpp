// Statement lists and return statements.
#include "sprig/compiler/SprigStatement.h"

#include "sprig/compiler/SprigBuilderLink.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"

namespace Sprig {

Statement::Statement() : line(compileTokenLine()) {}

void StatementList::add(Statement* statement) {
    statements.addObject(statement);
}

void StatementList::emit(OpcodeList* list) {
    for (Statement* statement : statements)
        statement->emit(list);
}

ReturnStatement::ReturnStatement(Expression* value) : value(PuxRetain(value)) {}

ReturnStatement::~ReturnStatement() {
    PuxRelease(value);
}

void ReturnStatement::emit(OpcodeList* list) {
    if (value == nullptr) {
        list->emit(line, OP_RETURN, 0, nullptr);
        return;
    }
    value->emit(list);
    list->emit(line, OP_RETURN, 1, nullptr);
}

StatementList* newStatementList(Statement* first) {
    StatementList* list = PuxNew<StatementList>();
    list->add(first);
    return list;
}

ReturnStatement* newReturnStatement(Expression* value) {
    return PuxNew<ReturnStatement>(value);
}

} // namespace Sprig
