// Text of the test host: output, warnings and verbose lines to standard output, error
// lines to standard error; it never asks anything (the tests run non-interactively).
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Management.Automation;
using System.Management.Automation.Host;
using System.Security;

internal sealed class HostUserInterface : PSHostUserInterface {
  private readonly RawUserInterface m_raw = new RawUserInterface();

  public override PSHostRawUserInterface RawUI => m_raw;

  public override void Write(string p_value) => Console.Out.Write(p_value);
  public override void Write(ConsoleColor p_foreground, ConsoleColor p_background, string p_value) => Console.Out.Write(p_value);
  public override void WriteLine(string p_value) => Console.Out.WriteLine(p_value);
  public override void WriteErrorLine(string p_value) => Console.Error.WriteLine(p_value);
  public override void WriteDebugLine(string p_message) => Console.Out.WriteLine("DEBUG: " + p_message);
  public override void WriteVerboseLine(string p_message) => Console.Out.WriteLine("VERBOSE: " + p_message);
  public override void WriteWarningLine(string p_message) => Console.Out.WriteLine("WARNING: " + p_message);
  public override void WriteProgress(long p_sourceId, ProgressRecord p_record) { }

  public override string ReadLine() => throw NotInteractive();
  public override SecureString ReadLineAsSecureString() => throw NotInteractive();
  public override Dictionary<string, PSObject> Prompt(string p_caption, string p_message, Collection<FieldDescription> p_descriptions) => throw NotInteractive();
  public override PSCredential PromptForCredential(string p_caption, string p_message, string p_userName, string p_targetName) => throw NotInteractive();
  public override PSCredential PromptForCredential(string p_caption, string p_message, string p_userName, string p_targetName, PSCredentialTypes p_allowedCredentialTypes, PSCredentialUIOptions p_options) => throw NotInteractive();
  public override int PromptForChoice(string p_caption, string p_message, Collection<ChoiceDescription> p_choices, int p_defaultChoice) => throw NotInteractive();

  private static Exception NotInteractive() => new PSInvalidOperationException("the test host runs non-interactively and asks nothing");
}
