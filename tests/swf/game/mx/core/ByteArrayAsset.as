package mx.core {
import flash.utils.ByteArray;
public class ByteArrayAsset extends ByteArray {
}
}
