// Test support for the parser: stages that keep each parsed text's root statement list, and a
// printer that writes a syntax tree as a compact bracketed text, so that a test states the parse
// it expects ("(= x (+ a (* b c)))") instead of walking nodes by hand.
#pragma once

#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigLoops.h"
#include "sprig/compiler/SprigParser.h"
#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigSwitch.h"
#include "sprig/compiler/SprigTokens.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxString.h"

#include <string>
#include <vector>

namespace SprigTest {

// The parser's stages, keeping (retained) the statement list each text gave its root function.
class KeepingParserStages : public Sprig::ParserStages {
public:
    // Releases every body still kept.
    ~KeepingParserStages() { clearKept(); }
    // After the base stage parses the text, the result of PuxRetain on the root function's body,
    // or on null when there is no root function, is pushed, so kept gains one entry per call, in
    // parse order.
    void parseText(Sprig::Compiler& compiler) override {
        Sprig::ParserStages::parseText(compiler);
        Sprig::Function* root = functions().rootFunction();
        kept.push_back(PuxRetain(root != nullptr ? root->body : nullptr));
    }
    // Releases each kept body and empties kept, so a later call, the destructor's included, has
    // nothing left to release.
    void clearKept() {
        for (Sprig::Statement* body : kept)
            PuxRelease(body);
        kept.clear();
    }
    // One entry per parseText call since the last clearKept, in order.
    std::vector<Sprig::Statement*> kept;
};

// Writes statements and expressions as bracketed prefix text: statement lists in braces joined by
// "; ", a missing node as "_", and an unknown node kind as "<expression?>" or "<statement?>".
class TreePrinter {
public:
    static std::string print(Sprig::Statement* statement) {
        std::string out;
        statementText(statement, out);
        return out;
    }
    static std::string print(Sprig::Expression* expression) {
        std::string out;
        expressionText(expression, out);
        return out;
    }

private:
    // Takes the string's bytes by its length field; a missing string gives "<null>".
    static std::string text(PuxString* string) {
        return string != nullptr ? std::string(string->text, size_t(string->length)) : "<null>";
    }

    // The named multi-character tokens are checked first. Any other operation from 1 to 127 prints
    // as that character, so '+' gives "+". Anything else prints as "op" and its number, such as
    // "op300" for 300.
    static std::string operatorText(int32_t operation) {
        if (operation == Sprig::TK_INDEX) return "[]";
        if (operation == Sprig::TK_SAFEINDEX) return "?[]";
        if (operation == Sprig::TK_SAFEDOT) return "?.";
        if (operation == Sprig::TK_PLUSPLUS) return "++";
        if (operation == Sprig::TK_MINUSMINUS) return "--";
        if (operation == Sprig::TK_PLUSEQ) return "+=";
        if (operation == Sprig::TK_MINUSEQ) return "-=";
        if (operation == Sprig::TK_MULEQ) return "*=";
        if (operation == Sprig::TK_DIVEQ) return "/=";
        if (operation == Sprig::TK_MODEQ) return "%=";
        if (operation == Sprig::TK_ANDEQ) return "&=";
        if (operation == Sprig::TK_OREQ) return "|=";
        if (operation == Sprig::TK_EQEQ) return "==";
        if (operation == Sprig::TK_NEQ) return "!=";
        if (operation == Sprig::TK_GEQ) return ">=";
        if (operation == Sprig::TK_LEQ) return "<=";
        if (operation == Sprig::TK_LAND) return "&&";
        if (operation == Sprig::TK_LOR) return "||";
        if (operation == Sprig::TK_SHIFTL) return "<<";
        if (operation == Sprig::TK_SHIFTR) return ">>";
        if (operation == Sprig::TK_IN) return "in";
        if (operation > 0 && operation < 128) return std::string(1, char(operation));
        return "op" + std::to_string(operation);
    }

    // Writes each element after a space, so a null or empty list adds nothing and a call with no
    // arguments prints as "(call f)".
    static void list(Sprig::ExpressionList* expressions, std::string& out) {
        if (expressions == nullptr) return;
        for (Sprig::Expression* expression : expressions->expressions) {
            out += ' ';
            expressionText(expression, out);
        }
    }

    // Names are separated by spaces, with any default after "=", all inside parentheses: "(a
    // b=1)". A null list prints "()".
    static void parameters(Sprig::ParamList* parameters, std::string& out) {
        out += '(';
        bool first = true;
        if (parameters != nullptr) {
            for (Sprig::ParamDef* parameter : parameters->parameters) {
                if (!first) out += ' ';
                first = false;
                out += text(parameter->name);
                if (parameter->defaultValue != nullptr) {
                    out += '=';
                    expressionText(parameter->defaultValue, out);
                }
            }
        }
        out += ')';
    }

    // Parameters, a space, then the body statement; a null function prints "<no function>".
    static void function(Sprig::Function* function, std::string& out) {
        if (function == nullptr) {
            out += "<no function>";
            return;
        }
        parameters(function->parameters, out);
        out += ' ';
        statementText(function->body, out);
    }

    // The printer is picked by dynamic_cast in the order written, so the first class that matches
    // decides the text.
    static void expressionText(Sprig::Expression* node, std::string& out) {
        if (node == nullptr) {
            out += "_";
        } else if (auto* constant = dynamic_cast<Sprig::ConstExpression*>(node)) {
            switch (constant->kind) {
            case Sprig::ConstantNull:
                out += "null";
                break;
            case Sprig::ConstantInt:
                out += std::to_string(constant->intNumber);
                break;
            // std::to_string writes six decimals. The trailing zeros are cut and "f" added, so 0.5
            // prints "0.5f" and 2.0 prints "2.f", with the point kept.
            case Sprig::ConstantFloat: {
                std::string number = std::to_string(constant->floatNumber);
                number.erase(number.find_last_not_of('0') + 1);
                out += number + "f";
                break;
            }
            case Sprig::ConstantString:
                out += "\"" + text(constant->string) + "\"";
                break;
            case Sprig::ConstantBool:
                // A boolean reads its value from intNumber.
                out += constant->intNumber != 0 ? "true" : "false";
                break;
            default:
                out += "<const?>";
            }
        } else if (auto* symbol = dynamic_cast<Sprig::Symbol*>(node)) {
            // A symbol marked global prints with a "::" prefix.
            out += (symbol->global != 0 ? "::" : "") + text(symbol->name);
        } else if (auto* math = dynamic_cast<Sprig::MathExpression*>(node)) {
            out += '(';
            // Without a left operand the operator is a prefix one, "(- x)"; without a right,
            // postfix, "(post++ i)"; with both, binary, so a + b * c prints "(+ a (* b c))".
            if (math->left == nullptr) {
                out += operatorText(math->operation) + " ";
                expressionText(math->right, out);
            } else if (math->right == nullptr) {
                out += "post" + operatorText(math->operation) + " ";
                expressionText(math->left, out);
            } else {
                out += operatorText(math->operation) + " ";
                expressionText(math->left, out);
                out += ' ';
                expressionText(math->right, out);
            }
            out += ')';
        } else if (auto* ternary = dynamic_cast<Sprig::TernaryExpression*>(node)) {
            out += ternary->thenExpression != nullptr ? "(? " : "(?? ";
            expressionText(ternary->condition, out);
            if (ternary->thenExpression != nullptr) {
                out += ' ';
                expressionText(ternary->thenExpression, out);
            }
            out += ' ';
            expressionText(ternary->elseExpression, out);
            out += ')';
        } else if (auto* call = dynamic_cast<Sprig::FunctionCallExpression*>(node)) {
            out += "(call ";
            expressionText(call->callee, out);
            list(call->arguments, out);
            out += ')';
        } else if (auto* array = dynamic_cast<Sprig::ArrayCreateExpression*>(node)) {
            out += "[array";
            list(array->elements, out);
            out += ']';
        } else if (auto* table = dynamic_cast<Sprig::TableCreateExpression*>(node)) {
            out += "{table";
            // Entries print only when they form a TableStatementList, each as key=value.
            if (auto* entries = dynamic_cast<Sprig::TableStatementList*>(table->entries)) {
                for (Sprig::TableStatement* entry : entries->entries) {
                    out += ' ';
                    statementText(entry, out);
                }
            }
            out += '}';
        } else if (auto* lambda = dynamic_cast<Sprig::DefFunctionExpression*>(node)) {
            out += "(fn ";
            function(lambda->function, out);
            out += ')';
        } else if (auto* match = dynamic_cast<Sprig::MatchExpression*>(node)) {
            // Each case prints as "(case v1 v2 : r)", or as "(default : r)" when it has no values.
            out += "(match ";
            expressionText(match->subject, out);
            if (match->cases != nullptr) {
                for (Sprig::MatchCase* matchCase : *match->cases) {
                    out += " (";
                    if (matchCase->values == nullptr) {
                        out += "default";
                    } else {
                        out += "case";
                        list(matchCase->values, out);
                    }
                    out += " : ";
                    expressionText(matchCase->result, out);
                    out += ')';
                }
            }
            out += ')';
        } else {
            out += "<expression?>";
        }
    }

    // Same dispatch as for expressions: the first matching class in the order written decides the
    // text.
    static void statementText(Sprig::Statement* node, std::string& out) {
        if (node == nullptr) {
            out += "_";
        } else if (auto* statements = dynamic_cast<Sprig::StatementList*>(node)) {
            out += '{';
            bool first = true;
            for (Sprig::Statement* statement : statements->statements) {
                if (!first) out += "; ";
                first = false;
                statementText(statement, out);
            }
            out += '}';
        } else if (auto* expression = dynamic_cast<Sprig::ExpressionStatement*>(node)) {
            out += "(do ";
            expressionText(expression->expression, out);
            out += ')';
        } else if (auto* call = dynamic_cast<Sprig::FunctionCallStatement*>(node)) {
            out += "(callstmt ";
            expressionText(call->callee, out);
            list(call->arguments, out);
            out += ')';
        } else if (auto* assign = dynamic_cast<Sprig::AssignStatement*>(node)) {
            out += "(= ";
            expressionText(assign->target, out);
            out += ' ';
            expressionText(assign->value, out);
            out += ')';
        } else if (auto* slot = dynamic_cast<Sprig::NewSlotStatement*>(node)) {
            out += "(<- ";
            expressionText(slot->target, out);
            out += ' ';
            // A new slot without a value prints "delete" in its place.
            if (slot->value == nullptr) {
                out += "delete";
            } else {
                expressionText(slot->value, out);
            }
            out += ')';
        } else if (auto* local = dynamic_cast<Sprig::LocalStatement*>(node)) {
            // The name comes from the declared local, or "<null>" if there is none.
            out += "(local " + text(local->local != nullptr ? local->local->name : nullptr);
            if (local->value != nullptr) {
                out += ' ';
                expressionText(local->value, out);
            }
            out += ')';
        } else if (auto* global = dynamic_cast<Sprig::GlobalStatement*>(node)) {
            out += "(global " + text(global->name) + " ";
            expressionText(global->value, out);
            out += ')';
        } else if (auto* constant = dynamic_cast<Sprig::ConstStatement*>(node)) {
            out += "(const " + text(constant->name) + " ";
            expressionText(constant->value, out);
            out += ')';
        } else if (auto* definition = dynamic_cast<Sprig::DefFunctionStatement*>(node)) {
            // A definition with a local prints " local " between the name and the function.
            out += "(function " + text(definition->name) + (definition->local != nullptr ? " local " : " ");
            function(definition->function, out);
            out += ')';
        } else if (auto* returned = dynamic_cast<Sprig::ReturnStatement*>(node)) {
            out += "(return";
            if (returned->value != nullptr) {
                out += ' ';
                expressionText(returned->value, out);
            }
            out += ')';
        } else if (dynamic_cast<Sprig::BreakpointStatement*>(node) != nullptr) {
            out += "(breakpoint)";
        } else if (auto* branch = dynamic_cast<Sprig::IfStatement*>(node)) {
            out += "(if ";
            expressionText(branch->condition, out);
            out += ' ';
            statementText(branch->thenStatement, out);
            if (branch->elseStatement != nullptr) {
                out += " else ";
                statementText(branch->elseStatement, out);
            }
            out += ')';
        } else if (auto* entry = dynamic_cast<Sprig::TableStatement*>(node)) {
            // A table entry prints bare, as key=value, without parentheses.
            out += text(entry->key) + "=";
            expressionText(entry->value, out);
        } else if (auto* loop = dynamic_cast<Sprig::WhileStatement*>(node)) {
            out += "(while ";
            expressionText(loop->condition, out);
            out += ' ';
            statementText(loop->body, out);
            out += ')';
        } else if (auto* doLoop = dynamic_cast<Sprig::DoWhileStatement*>(node)) {
            out += "(dowhile ";
            statementText(doLoop->body, out);
            out += ' ';
            expressionText(doLoop->condition, out);
            out += ')';
        } else if (auto* forLoop = dynamic_cast<Sprig::ForStatement*>(node)) {
            // All five parts in order: target, initial, condition, step, body. A missing part
            // prints "_".
            out += "(for ";
            expressionText(forLoop->target, out);
            out += ' ';
            expressionText(forLoop->initial, out);
            out += ' ';
            expressionText(forLoop->condition, out);
            out += ' ';
            expressionText(forLoop->step, out);
            out += ' ';
            statementText(forLoop->body, out);
            out += ')';
        } else if (auto* range = dynamic_cast<Sprig::SimpleForStatement*>(node)) {
            // Target, first and last bounds, then body.
            out += "(range ";
            expressionText(range->target, out);
            out += ' ';
            expressionText(range->first, out);
            out += ' ';
            expressionText(range->last, out);
            out += ' ';
            statementText(range->body, out);
            out += ')';
        } else if (auto* each = dynamic_cast<Sprig::ForeachStatement*>(node)) {
            // Key target, value target, container, then body; a foreach without a key prints "_"
            // for it.
            out += "(foreach ";
            expressionText(each->keyTarget, out);
            out += ' ';
            expressionText(each->valueTarget, out);
            out += ' ';
            expressionText(each->container, out);
            out += ' ';
            statementText(each->body, out);
            out += ')';
        } else if (dynamic_cast<Sprig::BreakStatement*>(node) != nullptr) {
            out += "(break)";
        } else if (dynamic_cast<Sprig::ContinueStatement*>(node) != nullptr) {
            out += "(continue)";
        } else if (auto* choice = dynamic_cast<Sprig::SwitchStatement*>(node)) {
            // Cases print as in match, with a statement body instead of a result expression.
            out += "(switch ";
            expressionText(choice->subject, out);
            if (choice->cases != nullptr) {
                for (Sprig::SwitchCase* switchCase : *choice->cases) {
                    out += " (";
                    if (switchCase->values == nullptr) {
                        out += "default";
                    } else {
                        out += "case";
                        list(switchCase->values, out);
                    }
                    out += " : ";
                    statementText(switchCase->body, out);
                    out += ')';
                }
            }
            out += ')';
        } else {
            out += "<statement?>";
        }
    }
};

} // namespace SprigTest
