package mx.core {
import flash.utils.ByteArray;
// The compiler makes each octet-stream embed a subclass of this class; the
// player fills in the bytes of the data linked to that subclass.
public class ByteArrayAsset extends ByteArray {
}
}
