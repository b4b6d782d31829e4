// pwsh for the tests on Windows: takes pwsh's -NoProfile, -NonInteractive, -Command and
// -File arguments, runs the command or script in a runspace over TestHost, and exits
// with pwsh's exit code: the value of `exit N`, else 1 after a terminating error or,
// for -Command, when the last statement failed, else 0.
using System;
using System.Collections.Generic;
using System.IO;
using System.Management.Automation;
using System.Management.Automation.Runspaces;
using System.Text;

internal static class Program {
  private static int Main(string[] p_args) {
    // German texts must cross the console unharmed, whatever code page wine sets.
    var utf8 = new UTF8Encoding(false);
    var output = new StreamWriter(Console.OpenStandardOutput(), utf8) { AutoFlush = true };
    var error = new StreamWriter(Console.OpenStandardError(), utf8) { AutoFlush = true };
    Console.SetOut(output);
    Console.SetError(error);

    string? command = null, file = null;
    var fileArgs = new List<string>();
    for (int k = 0; k < p_args.Length; ++k) {
      string arg = p_args[k];
      if (file != null) {
        fileArgs.Add(arg);
      } else if (Is(arg, "-NoProfile") || Is(arg, "-NonInteractive") || Is(arg, "-NoLogo")) {
        // no profile is ever read, and nothing is ever asked
      } else if ((Is(arg, "-Command") || Is(arg, "-c")) && k + 1 < p_args.Length) {
        command = string.Join(" ", p_args, k + 1, p_args.Length - k - 1);
        break;
      } else if ((Is(arg, "-File") || Is(arg, "-f")) && k + 1 < p_args.Length) {
        file = p_args[++k];
      } else {
        error.WriteLine($"pwsh: unknown argument '{arg}'; takes -NoProfile, -NonInteractive, -Command text or -File path [args]");
        return 64;
      }
    }
    if (command == null && file == null) {
      error.WriteLine("pwsh: -Command or -File is needed");
      return 64;
    }

    var host = new TestHost();
    var state = InitialSessionState.CreateDefault2();
    state.ExecutionPolicy = Microsoft.PowerShell.ExecutionPolicy.Bypass;
    using Runspace runspace = RunspaceFactory.CreateRunspace(host, state);
    runspace.Open();
    using PowerShell shell = PowerShell.Create();
    shell.Runspace = runspace;
    if (file != null) {
      shell.AddCommand(Path.GetFullPath(file));
      foreach (string arg in fileArgs) shell.AddArgument(arg);
    } else {
      // As pwsh -Command: the exit code tells whether the last statement succeeded.
      shell.AddScript(command + "\nif (-not $?) { exit 1 }");
    }
    shell.Commands.Commands[0].MergeMyResults(PipelineResultTypes.Error, PipelineResultTypes.Output);
    shell.AddCommand("Out-Default");
    bool failed = false;
    try {
      shell.Invoke();
    } catch (RuntimeException e) {
      error.WriteLine(e.ErrorRecord.ToString());
      failed = true;
    }
    if (host.ExitCode is int code) return code;
    return failed ? 1 : 0;
  }

  private static bool Is(string p_arg, string p_name) => string.Equals(p_arg, p_name, StringComparison.OrdinalIgnoreCase);
}
