// A PowerShell host for the module tests: records every error line, progress record
// and other host write, so a test can check exactly what a command showed.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Management.Automation;
using System.Management.Automation.Host;
using System.Security;

namespace QuilletTest
{
    public sealed class ProgressEntry
    {
        public long SourceId;
        public int ActivityId;
        public string Activity = "";
        public string Status = "";
        public ProgressRecordType RecordType;
    }

    public sealed class RecordingUI : PSHostUserInterface
    {
        public readonly List<string> ErrorLines = new List<string>();
        public readonly List<ProgressEntry> Progress = new List<ProgressEntry>();
        public readonly List<string> Other = new List<string>();
        public readonly List<string> Prompts = new List<string>();
        // The answer to a choice prompt, such as the one of -Confirm (0 yes, 2 no).
        public int Choice = 0;

        public void Clear()
        {
            ErrorLines.Clear();
            Progress.Clear();
            Other.Clear();
            Prompts.Clear();
        }

        public override PSHostRawUserInterface RawUI => null!;
        public override void WriteErrorLine(string value) => ErrorLines.Add(value);
        public override void WriteProgress(long sourceId, ProgressRecord record) => Progress.Add(new ProgressEntry
        {
            SourceId = sourceId,
            ActivityId = record.ActivityId,
            Activity = record.Activity,
            Status = record.StatusDescription,
            RecordType = record.RecordType,
        });
        public override void Write(string value) => Other.Add(value);
        public override void Write(ConsoleColor foregroundColor, ConsoleColor backgroundColor, string value) => Other.Add(value);
        public override void WriteLine(string value) => Other.Add(value);
        public override void WriteDebugLine(string message) => Other.Add(message);
        public override void WriteVerboseLine(string message) => Other.Add(message);
        public override void WriteWarningLine(string message) => Other.Add(message);
        public override string ReadLine() => throw new NotSupportedException();
        public override SecureString ReadLineAsSecureString() => throw new NotSupportedException();
        public override Dictionary<string, PSObject> Prompt(string caption, string message, System.Collections.ObjectModel.Collection<FieldDescription> descriptions) => throw new NotSupportedException();
        public override PSCredential PromptForCredential(string caption, string message, string userName, string targetName) => throw new NotSupportedException();
        public override PSCredential PromptForCredential(string caption, string message, string userName, string targetName, PSCredentialTypes allowedCredentialTypes, PSCredentialUIOptions options) => throw new NotSupportedException();
        public override int PromptForChoice(string caption, string message, System.Collections.ObjectModel.Collection<ChoiceDescription> choices, int defaultChoice)
        {
            Prompts.Add(message);
            return Choice;
        }
    }

    public sealed class RecordingHost : PSHost
    {
        private readonly Guid m_Id = Guid.NewGuid();
        public readonly RecordingUI Recorder = new RecordingUI();

        public override string Name => "QuilletTestHost";
        public override Version Version => new Version(1, 0);
        public override Guid InstanceId => m_Id;
        public override PSHostUserInterface UI => Recorder;
        public override CultureInfo CurrentCulture => CultureInfo.InvariantCulture;
        public override CultureInfo CurrentUICulture => CultureInfo.InvariantCulture;
        public override void SetShouldExit(int exitCode) { }
        public override void EnterNestedPrompt() => throw new NotSupportedException();
        public override void ExitNestedPrompt() => throw new NotSupportedException();
        public override void NotifyBeginApplication() { }
        public override void NotifyEndApplication() { }
    }
}
